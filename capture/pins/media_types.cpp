/*
 * Builds the media type each pin offers and checks the types proposed to it. Format blocks are
 * written byte by byte at fixed little-endian offsets, so no Windows structure is needed. The
 * colour-bar offer and its check share the same offsets: what BuildColourBarsFormat writes,
 * VideoInfoPictureSize reads back.
 */
#include "capture/pins/media_types.h"

#include <cstdlib>

#include "common/bytes/byte_order.h"
#include "common/media/mpeg2_video_format.h"

namespace satlyx::pins {
namespace {

// Offsets inside the video information block.
constexpr size_t kAvgTimePerFrame = 40;
// The bitmap header follows two 16-byte rectangles, two 4-byte rates and the 8-byte frame time: 32
// + 8 + 8 = 48.
constexpr size_t kBitmapHeader = 48;
constexpr size_t kBitmapWidth = kBitmapHeader + 4;
constexpr size_t kBitmapHeight = kBitmapHeader + 8;
constexpr size_t kBitmapPlanes = kBitmapHeader + 12;
constexpr size_t kBitmapBitCount = kBitmapHeader + 14;
constexpr size_t kBitmapCompression = kBitmapHeader + 16;
constexpr size_t kBitmapImageSize = kBitmapHeader + 20;
constexpr size_t kBitmapHeaderEnd = kBitmapHeader + 40;

// Stored little-endian, the bytes 59 55 59 32 spell YUY2.
constexpr uint32_t kFourCcYuy2 = 0x32595559;
constexpr int32_t kBroadcastWidth = 720;
constexpr int32_t kBroadcastHeight = 576;

void PutUInt64LE(uint8_t* p, uint64_t v)
{
    PutUInt32LE(p, static_cast<uint32_t>(v));
    PutUInt32LE(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace

std::vector<uint8_t> BuildMpegAudioFormat()
{
    std::vector<uint8_t> block(kAudioFormatSize, 0);
    uint8_t* p = block.data();
    PutUInt16LE(p + 0, 0x0050);   // MPEG audio
    PutUInt16LE(p + 2, 2);        // channels
    PutUInt32LE(p + 4, 48000);    // samples per second
    // This has to agree with the bit rate below: 192000 / 8 = 24000.
    PutUInt32LE(p + 8, 24000);    // average bytes per second
    PutUInt16LE(p + 12, 1);       // block alignment
    PutUInt16LE(p + 14, 16);      // bits per sample
    PutUInt16LE(p + 16, 0);       // extra size
    PutUInt16LE(p + 18, 2);       // Layer II
    PutUInt32LE(p + 20, 192000);  // bit rate
    // Mode, mode extension, emphasis, flags and presentation time stay zero.
    return block;
}

// Rows are rounded up to whole 32-bit words: 3 pixels of 16 bits are 48 bits, (48 + 31) / 32 = 2
// words, so 8 bytes. The absolute values let a negative height, which marks a top-down bitmap,
// give the same size. A 720 x 576 picture of 16 bits takes 1440 * 576 = 829440 bytes.
uint32_t BitmapImageSize(int32_t width, int32_t height, uint16_t bitsPerPixel)
{
    const uint64_t rowBits = static_cast<uint64_t>(std::llabs(width)) * bitsPerPixel;
    const uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    return static_cast<uint32_t>(rowBytes * static_cast<uint64_t>(std::llabs(height)));
}

std::vector<uint8_t> BuildColourBarsFormat(int32_t width, int32_t height)
{
    // Rectangles, rates and everything after the bitmap header stay zero.
    std::vector<uint8_t> block(kVideoInfoSize, 0);
    uint8_t* p = block.data();
    PutUInt64LE(p + kAvgTimePerFrame, kFrameDuration);
    // The header states its own length, which is also why kBitmapHeaderEnd lies 40 bytes on, at
    // 88.
    PutUInt32LE(p + kBitmapHeader, 40);
    PutUInt32LE(p + kBitmapWidth, static_cast<uint32_t>(width));
    PutUInt32LE(p + kBitmapHeight, static_cast<uint32_t>(height));
    PutUInt16LE(p + kBitmapPlanes, 1);
    PutUInt16LE(p + kBitmapBitCount, 16);
    PutUInt32LE(p + kBitmapCompression, kFourCcYuy2);
    PutUInt32LE(p + kBitmapImageSize, BitmapImageSize(width, height, 16));
    return block;
}

std::optional<std::pair<int32_t, int32_t>> VideoInfoPictureSize(std::span<const uint8_t> format)
{
    // The whole bitmap header must be there, 88 bytes, although the height already ends at byte
    // 60.
    if (format.size() < kBitmapHeaderEnd) return std::nullopt;
    return std::pair{static_cast<int32_t>(GetUInt32LE(format.data() + kBitmapWidth)),
                     static_cast<int32_t>(GetUInt32LE(format.data() + kBitmapHeight))};
}

PinMediaType OfferedMediaType(PinKind kind, int32_t width, int32_t height)
{
    using namespace media_guid;
    PinMediaType type;
    switch (kind) {
        case PinKind::ProgramStream:
            type.major = kMediaTypeStream;
            type.subtype = kSubtypeMpeg2Program;
            // No format block, so no format type that promises one.
            type.formatType = kFormatNone;
            break;
        case PinKind::VideoElementary:
            type.major = kMediaTypeVideo;
            type.subtype = kSubtypeMpeg2Video;
            // The decoders want the whole MPEG2VIDEOINFO block behind this format type. Before
            // the receiver has named the picture size, the broadcast size stands in: the
            // decoder takes the real one from the sequence header.
            type.formatType = kFormatMpeg2Video;
            // Width and height fall back separately, each only when it is zero or negative.
            type.format = media::Mpeg2VideoFormat(width > 0 ? width : kBroadcastWidth,
                                                  height > 0 ? height : kBroadcastHeight);
            break;
        case PinKind::AudioElementary:
            type.major = kMediaTypeAudio;
            type.subtype = kSubtypeMpeg2Audio;
            type.formatType = kFormatMpeg2Audio;
            type.format = BuildMpegAudioFormat();
            break;
        case PinKind::ColourBars:
            type.major = kMediaTypeVideo;
            type.subtype = kSubtypeYuy2;
            type.formatType = kFormatVideoInfo;
            type.format = BuildColourBarsFormat(width, height);
            type.sampleSize = BitmapImageSize(width, height, 16);
            break;
        case PinKind::EmptyAudio:
            // The type keeps its defaults: null identifiers, no format block and a sample size of
            // 1.
            break;
    }
    return type;
}

bool AcceptsMediaType(PinKind kind, const Guid& major, const Guid& subtype, const Guid& formatType,
                      std::span<const uint8_t> format, int32_t width, int32_t height)
{
    using namespace media_guid;
    switch (kind) {
        case PinKind::ColourBars: {
            if (major != kMediaTypeVideo || formatType != kFormatVideoInfo ||
                subtype != kSubtypeYuy2)
                return false;
            // The size must match exactly, sign included, because the bars are drawn at the
            // filter's own picture size. A block too short to hold a size is refused.
            const auto size = VideoInfoPictureSize(format);
            return size && size->first == width && size->second == height;
        }
        // The programme pins compare only major type and subtype; format type, format block and
        // picture size have no say.
        case PinKind::ProgramStream:
            return major == kMediaTypeStream && subtype == kSubtypeMpeg2Program;
        case PinKind::VideoElementary:
            return major == kMediaTypeVideo && subtype == kSubtypeMpeg2Video;
        case PinKind::AudioElementary:
            return major == kMediaTypeAudio && subtype == kSubtypeMpeg2Audio;
        case PinKind::EmptyAudio:
            return false;
    }
    return false;
}

}  // namespace satlyx::pins
