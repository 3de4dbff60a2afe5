#pragma once
// The MPEG2VIDEOINFO format block of MPEG-2 video, as bytes: decoders take an MPEG-2 video pin
// only with a complete block.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace satlyx::media {

// MPEG2VIDEOINFO for MPEG-2 main profile at main level, 25 pictures a second: source and
// target rectangles of the whole picture, the bitmap header of its size, no sequence header.
// The block's size is its real size (the fields up to the sequence header), 132 bytes.
std::vector<uint8_t> Mpeg2VideoFormat(int32_t width, int32_t height);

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

}  // namespace satlyx::media
