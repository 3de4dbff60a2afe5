#include "viewer/playback/video_placement.h"

#include <gtest/gtest.h>

namespace satlyx::viewer {
namespace {

TEST(VideoPlacementTest, FourToThreeFillsAndSixteenToNineIsLetterboxed)
{
    struct Case {
        VideoPlacement in;
        VideoRectangle out;
    };
    const Case cases[] = {
        {{776, 584, 8, 8, 0, false}, {0, 0, 768, 576}},
        {{776, 584, 8, 8, 0, true}, {0, 74, 768, 432}},
        {{776, 606, 8, 8, 22, false}, {0, 0, 768, 576}},
        {{776, 606, 8, 8, 22, true}, {0, 74, 768, 432}},
        // Full screen: no frame, the client size.
        {{1280, 1024, 0, 0, 0, true}, {0, 152, 1280, 720}},
        // The height takes FY, not FX, from the width.
        {{400, 300, 10, 6, 0, true}, {0, 37, 390, 221}},
        // Truncation toward zero for a negative top.
        {{800, 301, 8, 8, 0, true}, {0, -74, 792, 445}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.windowWidth << "x" << c.in.windowHeight << " wide "
                                        << c.in.wideFormat);
        EXPECT_EQ(PlaceVideoWindow(c.in), c.out);
    }
}

}  // namespace
}  // namespace satlyx::viewer
