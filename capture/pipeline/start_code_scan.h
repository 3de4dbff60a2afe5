#pragma once
// Start-code search shared by the input stages: memchr finds the 0x01 byte, the two bytes before
// it are checked afterwards, so the hot loop does not branch on every byte.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace satlyx::capture {

// Smallest s with from <= s < limit and p[s..s+2] = 00 00 01, or limit when there is none.
// p must hold at least limit + 2 bytes.
inline size_t FindStartCodePrefix(const uint8_t* p, size_t from, size_t limit)
{
    if (from >= limit) return limit;
    size_t k = from + 2;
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
}

}  // namespace satlyx::capture
