#pragma once
// The picture the stand-in video decoder makes for picture number n: eight vertical colour
// bands of 90 pixels that move one band to the left with every picture, in 720 x 576 YUY2. Tests
// recognise it in snapshots and screenshots.

#include <array>
#include <cstdint>
#include <vector>

namespace satlyx::standins {

inline constexpr int kFrameWidth = 720;
inline constexpr int kFrameHeight = 576;
inline constexpr int kBandWidth = 90;
inline constexpr int kBandCount = 8;

struct BandColour {
    uint8_t y, u, v;
};

// White, yellow, cyan, green, magenta, red, blue, black in video-range YCbCr.
inline constexpr std::array<BandColour, kBandCount> kBands{{{235, 128, 128},
                                                            {210, 16, 146},
                                                            {170, 166, 16},
                                                            {145, 54, 34},
                                                            {106, 202, 222},
                                                            {81, 90, 240},
                                                            {41, 240, 110},
                                                            {16, 128, 128}}};

inline BandColour BandAt(int x, long picture)
{
    return kBands[static_cast<size_t>((x / kBandWidth + picture) % kBandCount)];
}

inline std::vector<uint8_t> StandinFrame(long picture)
{
    std::vector<uint8_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight * 2);
    uint8_t* out = frame.data();
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; x += 2) {
            BandColour c = BandAt(x, picture);
            *out++ = c.y;
            *out++ = c.u;
            *out++ = c.y;
            *out++ = c.v;
        }
    }
    return frame;
}

}  // namespace satlyx::standins
