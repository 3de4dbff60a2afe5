#include "capture/pins/colour_bars.h"

#include <algorithm>
#include <array>

namespace satlyx::pins {
namespace {

struct BarColour {
    uint8_t y, cb, cr;
};

// ITU-R BT.601 100 % bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<BarColour, 8> kBars{{
    {0xEB, 0x80, 0x80},
    {0xD3, 0x10, 0x92},
    {0xAA, 0xA6, 0x10},
    {0x91, 0x36, 0x22},
    {0x6A, 0xCA, 0xDE},
    {0x51, 0x5A, 0xF0},
    {0x29, 0xF0, 0x6D},
    {0x10, 0x80, 0x80},
}};

}  // namespace

void DrawColourBars(std::span<uint8_t> picture, int32_t width, int32_t height, int32_t frame)
{
    if (width <= 0 || height <= 0) return;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    if (picture.size() < rowBytes * static_cast<size_t>(height)) return;

    const auto x = static_cast<int64_t>(static_cast<double>(int64_t{width} * frame) * (1.0 / 255));
    // Frames past 255 would run off the row; the caller counts frames modulo 256.
    const int64_t pairs = std::min<int64_t>(x / 2, width / 2);
    if (pairs <= 0) return;

    for (int32_t row = 0; row < height; ++row) {
        uint8_t* p = picture.data() + rowBytes * static_cast<size_t>(row);
        for (int64_t k = 0; k < pairs; ++k, p += 4) {
            const BarColour& bar = kBars[static_cast<size_t>(8 * k / pairs)];
            p[0] = bar.y;
            p[1] = bar.cb;
            p[2] = bar.y;
            p[3] = bar.cr;
        }
    }
}

}  // namespace satlyx::pins
