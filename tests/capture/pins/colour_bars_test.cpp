/*
 * Draws colour bars into a prefilled buffer of two bytes per pixel and compares the result byte by
 * byte. Every row must begin with the expected number of four-byte pairs, coloured by bar, and
 * keep its old bytes after them. A second test passes a buffer that is too small and expects no
 * change at all.
 */
#include "capture/pins/colour_bars.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::pins {
namespace {

constexpr uint8_t kUntouched = 0x5A;
// Y, Cb, Y, Cr of each bar.
constexpr uint8_t kBarBytes[8][4] = {{0xEB, 0x80, 0xEB, 0x80}, {0xD3, 0x10, 0xD3, 0x92},
                                     {0xAA, 0xA6, 0xAA, 0x10}, {0x91, 0x36, 0x91, 0x22},
                                     {0x6A, 0xCA, 0x6A, 0xDE}, {0x51, 0x5A, 0x51, 0xF0},
                                     {0x29, 0xF0, 0x29, 0x6D}, {0x10, 0x80, 0x10, 0x80}};

struct BarsCase {
    int32_t width;
    int32_t frame;
    // The cases fit width * frame / 255, rounded down and then halved: 16 * 40 / 255 = 2 gives one
    // pair.
    int pairs;  // expected pairs drawn in every row
};

class ColourBars : public testing::TestWithParam<BarsCase> {};

TEST_P(ColourBars, DrawsThePairsAndKeepsTheRest)
{
    const BarsCase c = GetParam();
    const int32_t height = 3;
    std::vector<uint8_t> picture(static_cast<size_t>(c.width) * 2 * height, kUntouched);
    DrawColourBars(picture, c.width, height, c.frame);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* p = picture.data() + static_cast<size_t>(row) * c.width * 2;
        for (int k = 0; k < c.pairs; ++k) {
            // All eight bars share the drawn pairs, so their width grows with the frame: of 180
            // pairs, pair 22 gives 176 / 180 = 0 and pair 23 gives 184 / 180 = 1.
            const int bar = 8 * k / c.pairs;
            for (int b = 0; b < 4; ++b)
                ASSERT_EQ(p[4 * k + b], kBarBytes[bar][b]) << "row " << row << " pair " << k;
        }
        for (int32_t i = 4 * c.pairs; i < c.width * 2; ++i)
            ASSERT_EQ(p[i], kUntouched) << "row " << row << " byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ColourBars,
                         testing::Values(BarsCase{720, 128, 180},  // x = 361
                                         BarsCase{720, 0, 0},      // nothing drawn
                                         BarsCase{720, 1, 1},      // x = 2: one white pair
                                         BarsCase{720, 255, 360},  // the whole row
                                         BarsCase{16, 40, 1}));

TEST(ColourBarsBounds, TooSmallBufferIsLeftAlone)
{
    // The picture would need 720 * 576 * 2 = 829440 bytes.
    std::vector<uint8_t> picture(100, kUntouched);
    DrawColourBars(picture, 720, 576, 200);
    EXPECT_EQ(picture, std::vector<uint8_t>(100, kUntouched));
}

}  // namespace
}  // namespace satlyx::pins
