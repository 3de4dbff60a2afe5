#pragma once
// The five output pins, the one media type each offers and the rules for accepting a type.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capture/pins/guid.h"

namespace satlyx::pins {

enum class PinKind : int32_t {
    ProgramStream = 0,
    VideoElementary = 1,
    AudioElementary = 2,
    ColourBars = 3,
    EmptyAudio = 4,
};

struct OutputPinDescription {
    const char* name;
    PinKind kind;
};

// Creation order, which is also the order of pin enumeration.
inline constexpr std::array<OutputPinDescription, 5> kOutputPins{{
    {"Video", PinKind::ColourBars},
    {"Audio", PinKind::EmptyAudio},
    {"PS", PinKind::ProgramStream},
    {"V_ES", PinKind::VideoElementary},
    {"A_ES", PinKind::AudioElementary},
}};

namespace media_guid {
inline constexpr Guid kNull{};
inline constexpr Guid kMediaTypeStream{
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr Guid kMediaTypeVideo{
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kMediaTypeAudio{
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kSubtypeMpeg2Program{
    0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kSubtypeMpeg2Video{
    0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kSubtypeMpeg2Audio{
    0xE06D802B, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kSubtypeYuy2{
    0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid kFormatMpeg2Video{
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kFormatMpeg2Audio{
    0xE06D80E5, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr Guid kFormatNone{
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kFormatVideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
}  // namespace media_guid

inline constexpr size_t kAudioFormatSize = 40;
inline constexpr size_t kVideoInfoSize = 1128;
inline constexpr int64_t kFrameDuration = 400000;  // 100 ns units, 25 pictures per second

struct PinMediaType {
    Guid major;
    Guid subtype;
    Guid formatType;
    bool fixedSizeSamples = true;
    bool temporalCompression = false;
    uint32_t sampleSize = 1;
    std::vector<uint8_t> format;
};

// The MPEG-1 Layer II audio format block of the "A_ES" pin.
std::vector<uint8_t> BuildMpegAudioFormat();

// The video information block of the "Video" pin: YUY2 at the filter's picture size.
std::vector<uint8_t> BuildColourBarsFormat(int32_t width, int32_t height);

// Bytes of a bitmap of that size: rows rounded up to 4 bytes, times the height.
uint32_t BitmapImageSize(int32_t width, int32_t height, uint16_t bitsPerPixel);

// The type a pin offers at enumeration position 0; the "Audio" pin offers an empty type.
PinMediaType OfferedMediaType(PinKind kind, int32_t width, int32_t height);

// Whether a pin accepts a proposed type (a null-format or short block never matches kind 3).
bool AcceptsMediaType(PinKind kind, const Guid& major, const Guid& subtype, const Guid& formatType,
                      std::span<const uint8_t> format, int32_t width, int32_t height);

// Width and height from a video information block, when it is long enough to hold them.
std::optional<std::pair<int32_t, int32_t>> VideoInfoPictureSize(std::span<const uint8_t> format);

}  // namespace satlyx::pins
