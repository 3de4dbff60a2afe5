/*
 * Converts timestamps between their 5-byte PES form and numbers, and subtracts them across a wrap
 * of the counter. Encoding keeps 33 bits but decoding only 32, so 2^32 + 5 reads back as 5.
 */
#include "capture/pipeline/pts.h"

#include <cmath>

namespace satlyx::capture {

namespace {
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo33 = 8589934592.0;
constexpr double kOneAndHalfTwo32 = 6442450944.0;

// Brings a value that lies past a wrap back next to the smaller one.
double Unwrap(double v)
{
    // The larger limit must be tested first, since such values also exceed kTwo31.
    if (v > kOneAndHalfTwo32) return v - kTwo33;
    if (v > kTwo31) return v - kTwo32;
    return v;
}
}  // namespace

double PtsDiff(double a, double b)
{
    if (a < 0 || b < 0) return kUnknownPts;
    const double d = a - b;
    if (std::fabs(d) < kTwo31) return d;
    if (a > b) return Unwrap(a) - b;
    // Here b lies before the wrap: a = 100 and b = 2^32 - 100 give 100 - (-100) = 200.
    return a - Unwrap(b);
}

double DecodePts(const uint8_t* pes, size_t available)
{
    if (available < 14 || (pes[7] & 0x80) == 0) return kUnknownPts;
    const uint32_t v = static_cast<uint32_t>(pes[9] & 0x0E) << 29 | uint32_t{pes[10]} << 22 |
                       static_cast<uint32_t>(pes[11] & 0xFE) << 14 | uint32_t{pes[12]} << 7 |
                       uint32_t{pes[13]} >> 1;
    return static_cast<double>(v);
}

void EncodePts(uint8_t* out, int64_t v)
{
    const auto u = static_cast<uint64_t>(v);
    out[0] = static_cast<uint8_t>(0x21 | ((u >> 29) & 0x0E));
    out[1] = static_cast<uint8_t>(u >> 22);
    out[2] = static_cast<uint8_t>(((u >> 14) & 0xFF) | 0x01);
    out[3] = static_cast<uint8_t>(u >> 7);
    out[4] = static_cast<uint8_t>(((u << 1) & 0xFF) | 0x01);
}

}  // namespace satlyx::capture
