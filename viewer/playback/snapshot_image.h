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

// The whole bitmap file for a YUY2 frame of width x height (top line first, 2 bytes a pixel);
// nullopt when the size is not usable or the byte count does not match it.
std::optional<std::vector<uint8_t>> EncodeSnapshotBitmap(std::span<const uint8_t> frame,
                                                         int width, int height);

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
