#pragma once
// The format blocks the viewer gives the system demultiplexer's output pins, as bytes: the
// decoders behind them take a pin only with a complete block. The video block is
// media::Mpeg2VideoFormat (common/media), which the capture filter's video pin offers too.

#include <cstdint>
#include <vector>

#include "common/media/mpeg2_video_format.h"

namespace satlyx::viewer {

// MPEG1WAVEFORMAT for stereo Layer II at 48 kHz and 192 kbit/s, with the rates and block
// alignment the capture's audio pin gives; 40 bytes.
std::vector<uint8_t> MpegAudioFormat();

}  // namespace satlyx::viewer
