#pragma once
// Start-code search shared by the input stages. Compressed video holds a 0x01 byte about every
// 64 bytes but a start code only every few hundred, so where the processor has 16-byte vector
// compares the search looks for the rarer pair of zero bytes, many positions at a time, instead
// of stopping at every 0x01.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace satlyx::capture {

// Smallest s with from <= s < limit and p[s..s+2] = 00 00 01, or limit when there is none.
// p must hold at least limit + 2 bytes. This form runs on every processor.
inline size_t FindStartCodePrefixBasic(const uint8_t* p, size_t from, size_t limit)
{
    if (from >= limit) return limit;
    size_t s = from;
#if defined(__SSE2__)
    // Two zero bytes in a row are rare outside start codes: find them 31 positions at a time
    // from one 32-byte look, then check the 01 behind each pair.
    const __m128i zero = _mm_setzero_si128();
    for (; s + 32 <= limit; s += 31) {
        const auto low = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s)), zero)));
        const auto high = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + 16)), zero)));
        const uint32_t zeros = low | high << 16;
        for (uint32_t pairs = zeros & zeros >> 1 & 0x7FFFFFFFu; pairs != 0; pairs &= pairs - 1) {
            const auto k = static_cast<size_t>(__builtin_ctz(pairs));
            if (p[s + k + 2] == 1) return s + k;
        }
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

#if defined(__x86_64__) && defined(__GNUC__)
#define SATLYX_START_CODE_AVX2 1
// The same with 32-byte vector compares, 63 positions at a time; only for processors that have
// them (HasAvx2).
size_t FindStartCodePrefixAvx2(const uint8_t* p, size_t from, size_t limit);
bool HasAvx2();
#endif

// FindStartCodePrefixBasic, or the wider search where the processor has it.
inline size_t FindStartCodePrefix(const uint8_t* p, size_t from, size_t limit)
{
#if defined(SATLYX_START_CODE_AVX2)
    static const bool wide = HasAvx2();
    if (wide) return FindStartCodePrefixAvx2(p, from, limit);
#endif
    return FindStartCodePrefixBasic(p, from, limit);
}

}  // namespace satlyx::capture
