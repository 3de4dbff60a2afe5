#pragma once
// 90 kHz timestamps as the pipeline carries them: doubles, -1 meaning unknown.

#include <cstddef>
#include <cstdint>

namespace satlyx::capture {

inline constexpr double kUnknownPts = -1.0;

// Distance a - b in ticks across the 32- and 33-bit wrap; -1 when either value is unknown
// (negative). A genuine result of -1 cannot be told apart, so callers check their inputs.
double PtsDiff(double a, double b);

// PTS of the PES packet starting at pes (00 00 01 id ...), -1 when the PTS flag is clear or
// fewer than 14 bytes are available. Keeps only the low 32 bits of the 33-bit value.
double DecodePts(const uint8_t* pes, size_t available);

// Writes the 5-byte PTS field ('0010' prefix and marker bits) for v, using its low 33 bits.
void EncodePts(uint8_t* out, int64_t v);

}  // namespace satlyx::capture
