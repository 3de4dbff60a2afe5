#pragma once
// Audio frame headers as the broadcasts carry them: MPEG audio (Layers I-III, MPEG-1, -2 and
// 2.5) and Dolby Digital. Only what cutting a payload into whole frames needs: the length of the
// frame that starts at a position, and how long it plays.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace satlyx::capture {

struct AudioFrame {
    size_t length = 0;      // bytes, header included
    double duration = 0;    // 90 kHz ticks
};

// The frame whose header starts at p (available bytes there), or nothing when p holds no
// plausible MPEG audio or Dolby Digital frame header. Free-format MPEG frames have no length in
// their header and count as no frame.
std::optional<AudioFrame> ReadAudioFrameHeader(const uint8_t* p, size_t available);

}  // namespace satlyx::capture
