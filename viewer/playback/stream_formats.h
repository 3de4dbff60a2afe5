#pragma once
// The format blocks the viewer gives the system demultiplexer's output pins, as bytes: the
// decoders behind them take a pin only with a complete block.

#include <cstdint>
#include <vector>

namespace satlyx::viewer {

// MPEG2VIDEOINFO for MPEG-2 main profile at main level, 25 pictures a second: source and
// target rectangles of the whole picture, the bitmap header of its size, no sequence header.
// The block's size is its real size (the fields up to the sequence header), 132 bytes.
std::vector<uint8_t> Mpeg2VideoFormat(int32_t width, int32_t height);

// MPEG1WAVEFORMAT for stereo Layer II at 48 kHz and 192 kbit/s, with the rates and block
// alignment the capture's audio pin gives; 40 bytes.
std::vector<uint8_t> MpegAudioFormat();

// Offsets a caller or test checks.
namespace mpeg2_video_format {
inline constexpr size_t kSourceRect = 0;
inline constexpr size_t kTargetRect = 16;
inline constexpr size_t kAvgTimePerFrame = 40;
inline constexpr size_t kAspectX = 56;
inline constexpr size_t kAspectY = 60;
inline constexpr size_t kBitmapHeader = 72;
inline constexpr size_t kSequenceHeaderBytes = 116;
inline constexpr size_t kProfile = 120;
inline constexpr size_t kLevel = 124;
inline constexpr size_t kSize = 132;
// The AM_MPEG2Profile and AM_MPEG2Level values.
inline constexpr uint32_t kMainProfile = 2;
inline constexpr uint32_t kMainLevel = 2;
}  // namespace mpeg2_video_format

}  // namespace satlyx::viewer
