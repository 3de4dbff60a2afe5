// The start-code search with 32-byte vector compares. Compiled for every x86-64 processor; the
// search only runs where the processor reports the instructions.

#include "capture/pipeline/start_code_scan.h"

#if defined(SATLYX_START_CODE_AVX2)
#include <immintrin.h>

namespace satlyx::capture {

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

__attribute__((target("avx2"))) size_t FindStartCodePrefixAvx2(const uint8_t* p, size_t from,
                                                               size_t limit)
{
    size_t s = from;
    const __m256i zero = _mm256_setzero_si256();
    // As in the basic form: pairs of zero bytes from one 64-byte look, then the 01 behind each.
    for (; s + 64 <= limit; s += 63) {
        const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s)), zero)));
        const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + 32)), zero)));
        const uint64_t zeros = uint64_t{low} | uint64_t{high} << 32;
        for (uint64_t pairs = zeros & zeros >> 1 & 0x7FFFFFFFFFFFFFFFull; pairs != 0;
             pairs &= pairs - 1) {
            const auto k = static_cast<size_t>(__builtin_ctzll(pairs));
            if (p[s + k + 2] == 1) return s + k;
        }
    }
    return FindStartCodePrefixBasic(p, s, limit);
}

}  // namespace satlyx::capture
#endif
