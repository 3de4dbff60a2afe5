#pragma once
// Start-code search shared by the input stages. Compressed video holds a 0x01 byte about every
// 64 bytes but a start code only every few hundred, so the search compares 16 positions at a
// time for the whole 00 00 01 pattern instead of stopping at every 0x01.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace satlyx::capture {

// Smallest s with from <= s < limit and p[s..s+2] = 00 00 01, or limit when there is none.
// p must hold at least limit + 2 bytes.
inline size_t FindStartCodePrefix(const uint8_t* p, size_t from, size_t limit)
{
    if (from >= limit) return limit;
    size_t s = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    // Each step reads p[s .. s + 18), within the limit + 2 bytes the caller guarantees.
    for (; s + 16 <= limit; s += 16) {
        const auto* at = reinterpret_cast<const __m128i*>(p + s);
        const __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(at), zero);
        const __m128i second =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + 1)), zero);
        const __m128i third =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + 2)), one);
        const auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(first, second), third)));
        if (hits != 0) return s + static_cast<size_t>(__builtin_ctz(hits));
    }
    for (; s < limit; ++s) {
        if (p[s + 2] == 1 && p[s + 1] == 0 && p[s] == 0) return s;
    }
    return limit;
#else
    // memchr finds the 0x01 byte, the two bytes before it are checked afterwards.
    size_t k = s + 2;
    const size_t end = limit + 2;
    while (k < end) {
        const void* hit = std::memchr(p + k, 0x01, end - k);
        if (!hit) return limit;
        k = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
        if (p[k - 1] == 0 && p[k - 2] == 0) return k - 2;
        // The next prefix needs two zeros before its 01, so it cannot end within two bytes.
        k += 3;
    }
    return limit;
#endif
}

}  // namespace satlyx::capture
