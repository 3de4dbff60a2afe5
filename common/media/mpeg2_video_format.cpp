/*
 * Builds the format block in a zero-filled buffer and writes each field little-endian at its fixed
 * offset, so whatever is not written, such as the sequence header's length, reads as zero.
 */
#include "common/media/mpeg2_video_format.h"

#include "common/bytes/byte_order.h"

namespace satlyx::media {

namespace {

// 400000 x 100 ns is 40 ms, which gives 25 pictures a second.
constexpr uint64_t kPictureTime = 400000;  // 100 ns units

// Left and top, at p + 0 and p + 4, keep the buffer's zeros.
void PutRectangle(uint8_t* p, int32_t width, int32_t height)
{
    PutUInt32LE(p + 8, static_cast<uint32_t>(width));
    PutUInt32LE(p + 12, static_cast<uint32_t>(height));
}

}  // namespace

std::vector<uint8_t> Mpeg2VideoFormat(int32_t width, int32_t height)
{
    namespace f = mpeg2_video_format;
    std::vector<uint8_t> block(f::kSize, 0);
    uint8_t* p = block.data();
    PutRectangle(p + f::kSourceRect, width, height);
    PutRectangle(p + f::kTargetRect, width, height);
    // A 64-bit field, stored low half first.
    PutUInt32LE(p + f::kAvgTimePerFrame, static_cast<uint32_t>(kPictureTime));
    PutUInt32LE(p + f::kAvgTimePerFrame + 4, static_cast<uint32_t>(kPictureTime >> 32));
    PutUInt32LE(p + f::kAspectX, 4);
    PutUInt32LE(p + f::kAspectY, 3);
    PutUInt32LE(p + f::kBitmapHeader, 40);
    PutUInt32LE(p + f::kBitmapHeader + 4, static_cast<uint32_t>(width));
    PutUInt32LE(p + f::kBitmapHeader + 8, static_cast<uint32_t>(height));
    PutUInt32LE(p + f::kProfile, f::kMainProfile);
    PutUInt32LE(p + f::kLevel, f::kMainLevel);
    return block;
}

}  // namespace satlyx::media
