#pragma once
// The snapshot picture: a YUY2 frame converted to a bottom-up 24-bit bitmap file, and the file's
// name from the local time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace satlyx::viewer {

inline constexpr size_t kBitmapHeaderSize = 54;  // file header 14 + information header 40

// Frame sizes a snapshot takes: even widths (YUY2 pairs) and sane bounds.
inline constexpr int kMaxSnapshotWidth = 4096;
inline constexpr int kMaxSnapshotHeight = 4096;

// One pixel's blue, green and red for luma y and chroma u, v (BT.601 video range, clamped
// to 0..255 and truncated).
struct Bgr {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};
Bgr ConvertYuvPixel(int y, int u, int v);

// What the sample grabber's connected media type says about its frames, as plain numbers.
enum class FrameFormatBlock { None, VideoInfo, VideoInfo2 };
struct FrameMediaType {
    FrameFormatBlock format = FrameFormatBlock::None;  // None: no type, or no usable format block
    bool yuy2 = false;                                 // the subtype
    int32_t bitmapWidth = 0;                           // biWidth (pixels of a row, padding included)
    int32_t bitmapHeight = 0;                          // biHeight (negative: top-down)
    int32_t sourceLeft = 0;                            // rcSource; an empty one means the whole
    int32_t sourceRight = 0;                           // bitmap
};

// Where the picture lies in the grabbed bytes: `width` x `height` pixels, each line `stride`
// bytes after the one before.
struct FrameGeometry {
    int width = 0;
    int height = 0;
    size_t stride = 0;
    friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

// The geometry of a grabbed frame of `byteCount` bytes. With a VIDEOINFOHEADER or
// VIDEOINFOHEADER2 block: its size (the source rectangle's width when it is narrower), the line
// stride from the byte count, which may be wider than width x 2 (padded lines). Without a media
// type: 576 lines of YUY2, width = byteCount / 1152. nullopt for a type that is not YUY2 or
// bytes that do not hold the frame the type describes.
std::optional<FrameGeometry> SnapshotFrameGeometry(const FrameMediaType& type, size_t byteCount);

// The whole bitmap file for a YUY2 frame of width x height (top line first, 2 bytes a pixel,
// lines `stride` bytes apart); nullopt when the size is not usable or the byte count does not
// match it.
std::optional<std::vector<uint8_t>> EncodeSnapshotBitmap(std::span<const uint8_t> frame,
                                                         int width, int height, size_t stride);
// The same for unpadded lines (stride = width x 2).
std::optional<std::vector<uint8_t>> EncodeSnapshotBitmap(std::span<const uint8_t> frame,
                                                         int width, int height);

// The whole bitmap file (24 bits, bottom-up, rows padded to 4 bytes) for a renderer's current
// picture: a packed bitmap of an information header (with the colour masks after it for
// BI_BITFIELDS), then 24- or 32-bit pixels, bottom-up or top-down. nullopt for another kind
// of picture or bytes that do not hold it.
std::optional<std::vector<uint8_t>> EncodeRendererSnapshot(std::span<const uint8_t> image);

struct LocalTimeStamp {
    int day = 1;
    int month = 1;
    int year = 2000;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// "DDMMYYYY-hhmmss-mmm.bmp".
std::string SnapshotFileName(const LocalTimeStamp& time);

}  // namespace satlyx::viewer
