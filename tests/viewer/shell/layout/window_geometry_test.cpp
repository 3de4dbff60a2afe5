/*
 * Pins the arithmetic that places and sizes the viewer window, using plain numbers instead of a
 * real window. A LayoutMetrics value supplies the frame, primary screen and virtual screen sizes,
 * and the functions turn it and a size, position or rectangle into a new one. Further tests cover
 * the window state kept in MainWindowLayout, where the status bar and full screen decide which
 * heights are added or left out.
 */
#include "viewer/shell/layout/window_geometry.h"

#include <gtest/gtest.h>

namespace satlyx::viewer {
namespace {

// The frame is 8 pixels in total per direction, not per side. The primary screen is 1024 x 768 and
// the virtual screen is twice as wide, which leaves room for a second screen on the right.
constexpr LayoutMetrics kMetrics{8, 8, 1024, 768, 2048, 768};
constexpr int kBar = 22;

// Window size is picture plus frame plus, if shown, the bar: preset 1 is 192 + 8 = 200 wide and
// 144 + 8 + 22 = 174 high with the bar.
TEST(WindowGeometryTest, PresetsGiveTheirWindowSizesWithFrameAndBar)
{
    struct Case {
        int preset;
        bool bar;
        LayoutSize size;
        int command;
        std::string_view text;
    };
    const Case cases[] = {
        {1, false, {200, 152}, 4001, "192x144"}, {1, true, {200, 174}, 4001, "192x144"},
        {2, false, {392, 296}, 4002, "384x288"}, {2, true, {392, 318}, 4002, "384x288"},
        {3, false, {776, 584}, 4003, "768x576"}, {3, true, {776, 606}, 4003, "768x576"},
        {0, false, {776, 584}, 4003, "768x576"},  // any other number is the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        EXPECT_EQ(PresetWindowSize(c.preset, kMetrics, c.bar, kBar), c.size);
        EXPECT_EQ(PresetOf(c.preset).command, c.command);
        EXPECT_EQ(PresetOf(c.preset).text, c.text);
    }
    EXPECT_EQ(PresetOfPictureWidth(192), 1);
    EXPECT_EQ(PresetOfPictureWidth(384), 2);
    EXPECT_EQ(PresetOfPictureWidth(768), 3);
    // A width that is no preset gives 0, which the preset lookup in turn treats as the largest.
    EXPECT_EQ(PresetOfPictureWidth(400), 0);
}

// The first argument chooses the screen: an x below 1024, even a negative one, means the primary
// screen, and from 1024 on the result moves right by the screen width. For 776 x 606 that is (1024
// - 776) / 2 = 124 and (768 - 606) / 2 = 81, or 124 + 1024 = 1148 on the right.
TEST(WindowGeometryTest, PresetsAreCentredOnThePrimaryScreenOrTheOneToItsRight)
{
    EXPECT_EQ(CenteredPresetPosition(100, {776, 606}, kMetrics), (LayoutPoint{124, 81}));
    EXPECT_EQ(CenteredPresetPosition(-300, {776, 606}, kMetrics), (LayoutPoint{124, 81}));
    EXPECT_EQ(CenteredPresetPosition(1023, {201, 153}, kMetrics), (LayoutPoint{411, 307}));
    EXPECT_EQ(CenteredPresetPosition(1024, {776, 606}, kMetrics), (LayoutPoint{1148, 81}));
    // Larger than the screen: the division truncates toward zero.
    EXPECT_EQ(CenteredPresetPosition(0, {1101, 801}, kMetrics), (LayoutPoint{-38, -16}));
}

// The upper half holds x and the lower half y: 300 is 0x012C and 700 is 0x02BC. Unpacking must
// extend the sign of both halves, or -200 would come back as 65336.
TEST(WindowGeometryTest, PointsPackIntoSixteenBitHalves)
{
    EXPECT_EQ(PackPoint(100, 50), 0x00640032u);
    EXPECT_EQ(PackPoint(300, 700), 0x012C02BCu);
    EXPECT_EQ(PackPoint(-1000, 20), 0xFC180014u);
    EXPECT_EQ(PackPoint(0x12345, -1), 0x2345FFFFu);  // truncated to 16 bits
    EXPECT_EQ(UnpackPoint(0x012C02BCu), (LayoutPoint{300, 700}));
    EXPECT_EQ(UnpackPoint(PackPoint(-200, -5)), (LayoutPoint{-200, -5}));
}

// The limits come from the virtual screen less the window: 2048 - 776 = 1272 and 768 - 606 = 162.
// Negative coordinates move to 0 and larger ones to the limit, for x and y separately.
TEST(WindowGeometryTest, StoredPositionIsCorrectedAgainstTheVirtualScreen)
{
    // Room for the 776 x 606 window: x up to 1272, y up to 162.
    struct Case {
        uint32_t stored;
        LayoutPoint point;
    };
    const Case cases[] = {
        {0x00640032, {100, 50}},  {0x04F800A2, {1272, 162}},  // exactly at the limits
        {0xFC180032, {0, 50}},     // -1000: stored from a screen to the left
        {0x05DC0032, {1272, 50}},  // 1500: beyond the right edge
        {0x7FFF0000, {0, 0}},      // 0x7FFF counts as negative
        {0x7FFE0000, {1272, 0}},  {0x0064FFFF, {100, 0}},  // -1
        {0x006401F4, {100, 162}},                          // 500: below the bottom edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        RestoredPosition restored = RestoreWindowPosition(c.stored, {776, 606}, kMetrics);
        EXPECT_EQ(restored.point, c.point);
        // The corrected point must also be returned in packed form. The expected value can be
        // built without masking because these points are never negative; a negative y would fill
        // the upper half.
        EXPECT_EQ(restored.packed,
                  static_cast<uint32_t>(c.point.x) << 16 | static_cast<uint32_t>(c.point.y));
    }
}

// The height decides and the proposed width is ignored. The picture height is rounded to a
// multiple of 3 by taking off the remainder d, and the width becomes four thirds of it plus the
// frame. The corner opposite the dragged one stays fixed, so BottomLeft moves the left edge to 600
// - 408 = 192. Dragging a side changes nothing.
TEST(WindowGeometryTest, CornerDragKeepsThePictureAtFourToThree)
{
    using E = SizingEdge;
    struct Case {
        E edge;
        LayoutRect proposed;
        LayoutRect result;
    };
    // Height less frame 301: d = 1, the picture becomes 400 x 300.
    const Case cases[] = {
        {E::BottomRight, {0, 0, 500, 309}, {0, 0, 408, 308}},
        {E::BottomLeft, {100, 100, 600, 409}, {192, 100, 600, 408}},
        {E::TopRight, {100, 100, 600, 409}, {100, 101, 508, 409}},
        {E::TopLeft, {100, 100, 600, 409}, {192, 101, 600, 409}},
        {E::BottomRight, {0, 0, 10, 308}, {0, 0, 408, 308}},  // already a multiple of 3
        // Below the frame height the remainder takes the dividend's sign: -4 % 3 = -1.
        {E::BottomRight, {0, 0, 100, 4}, {0, 0, 4, 5}},
        {E::Left, {100, 100, 600, 409}, {100, 100, 600, 409}},
        {E::Right, {100, 100, 600, 409}, {100, 100, 600, 409}},
        {E::Top, {100, 100, 600, 409}, {100, 100, 600, 409}},
        {E::Bottom, {100, 100, 600, 409}, {100, 100, 600, 409}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.edge));
        EXPECT_EQ(KeepPictureAspect(c.proposed, c.edge, kMetrics), c.result);
    }
    // Unequal frames: the width follows the height less the horizontal frame, as the rule says.
    LayoutMetrics unequal = kMetrics;
    unequal.frameWidth = 6;
    unequal.frameHeight = 10;
    // The remainder uses the vertical frame: 310 - 10 = 300 is divisible by 3, so the height
    // stays. The width uses the horizontal one: 310 - 6 = 304, times 4 / 3 is 405, plus 6 is 411.
    EXPECT_EQ(KeepPictureAspect({0, 0, 500, 310}, E::BottomRight, unequal),
              (LayoutRect{0, 0, 411, 310}));
}

// One side over the limit is enough to shrink both, by 4 in width and 3 in height, which keeps the
// proportion of the picture. A rectangle exactly as large as the virtual screen is left alone.
TEST(WindowGeometryTest, OversizedRectanglesShrinkByFourByThree)
{
    LayoutMetrics small = kMetrics;
    small.virtualWidth = 1024;
    EXPECT_EQ(ShrinkBeyondVirtualScreen({0, 0, 1025, 500}, small), (LayoutRect{0, 0, 1021, 497}));
    EXPECT_EQ(ShrinkBeyondVirtualScreen({0, 0, 500, 769}, small), (LayoutRect{0, 0, 496, 766}));
    EXPECT_EQ(ShrinkBeyondVirtualScreen({0, 0, 1024, 768}, small), (LayoutRect{0, 0, 1024, 768}));
}

// Both modes move the rectangle without resizing it. In the magnetic mode an edge up to 4 pixels
// from the screen edge, on either side of it, is pulled onto it: a right edge at 1020 shifts the
// window by 4. In the other mode a window wider than the screen is aligned at the left and hangs
// over on the right.
TEST(WindowGeometryTest, SnapToScreenInBothModes)
{
    struct Case {
        bool keepOnDesktop;
        LayoutRect moved;
        LayoutRect result;
    };
    const Case cases[] = {
        // Magnetic edges: within 4 pixels snaps, at 5 it does not.
        {false, {4, 100, 204, 250}, {0, 100, 200, 250}},
        {false, {-4, 100, 196, 250}, {0, 100, 200, 250}},
        {false, {5, 100, 205, 250}, {5, 100, 205, 250}},
        {false, {820, 100, 1020, 250}, {824, 100, 1024, 250}},
        {false, {828, 100, 1028, 250}, {824, 100, 1024, 250}},
        {false, {819, 100, 1019, 250}, {819, 100, 1019, 250}},
        {false, {829, 100, 1029, 250}, {829, 100, 1029, 250}},
        {false, {100, 3, 300, 153}, {100, 0, 300, 150}},
        {false, {100, 614, 300, 764}, {100, 618, 300, 768}},
        {false, {100, 612, 300, 763}, {100, 612, 300, 763}},
        // Keep on the desktop: pushed back inside, left and top first.
        {true, {-10, -3, 190, 147}, {0, 0, 200, 150}},
        {true, {900, 700, 1100, 850}, {824, 618, 1024, 768}},
        {true, {-10, 100, 1100, 250}, {0, 100, 1110, 250}},
        {true, {10, 10, 210, 160}, {10, 10, 210, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.keepOnDesktop << " " << c.moved.left << "," << c.moved.top);
        EXPECT_EQ(SnapToScreen(c.moved, c.keepOnDesktop, 1024, 768), c.result);
    }
}

TEST(WindowGeometryTest, MinimumSizeAndCornerHitTest)
{
    // Without the frame this leaves a picture of 104 x 78, which is again four to three.
    EXPECT_EQ(MinimumTrackSize(kMetrics), (LayoutSize{112, 86}));
    struct Case {
        int x, y;
        bool bar;
        CornerHit hit;
    };
    // For a 100 x 80 client area a corner is hit when the point lies outside in both directions; x
    // = 100 does not yet count as outside. With the bar shown no corner is hit.
    const Case cases[] = {
        {-1, -1, false, CornerHit::TopLeft},      {101, -1, false, CornerHit::TopRight},
        {101, 81, false, CornerHit::BottomRight}, {-1, 81, false, CornerHit::BottomLeft},
        {50, -1, false, CornerHit::None},         {-1, 50, false, CornerHit::None},
        {100, -1, false, CornerHit::None},        {0, 0, false, CornerHit::None},
        {-1, -1, true, CornerHit::None},          {101, 81, true, CornerHit::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " bar " << c.bar);
        EXPECT_EQ(HitTestCorner(c.x, c.y, 100, 80, c.bar), c.hit);
    }
}

TEST(WindowGeometryTest, SizeKeptFromClientSizeAndSentBackByMode)
{
    MainWindowLayout layout;
    layout.metrics = kMetrics;
    // In window mode the frame is added to the client size and taken off again when it is asked
    // for, so 768 x 598 is kept as 776 x 606.
    ApplyClientSize(layout, 768, 598);
    EXPECT_EQ(layout.windowWidth, 776);
    EXPECT_EQ(layout.windowHeight, 606);
    EXPECT_EQ(ClientSizeOf(layout), (LayoutSize{768, 598}));

    layout.fullScreen = true;
    ApplyClientSize(layout, 1024, 768);
    EXPECT_EQ(layout.windowWidth, 1024);
    EXPECT_EQ(layout.windowHeight, 768);
    // Tab in full screen re-places the video for the whole screen, no frame subtracted.
    EXPECT_EQ(ClientSizeOf(layout), (LayoutSize{1024, 768}));

    // The bar counts when the first argument is true and the second is false.
    EXPECT_TRUE(StatusBarCounts(true, false));
    EXPECT_FALSE(StatusBarCounts(true, true));
    EXPECT_FALSE(StatusBarCounts(false, false));
}

TEST(WindowGeometryTest, StatusBarSwitchKeepsPresetsAndTurnsFreeSizesIntoTheLargest)
{
    MainWindowLayout layout;
    layout.metrics = kMetrics;
    layout.statusBarHeight = kBar;
    for (int preset : {1, 2, 3}) {
        LayoutSize size = PresetWindowSize(preset, kMetrics, false, kBar);
        layout.windowWidth = size.width;
        layout.windowHeight = size.height;
        StatusBarSwitch on = StatusBarOnSize(layout);
        EXPECT_EQ(on.windowHeight, size.height + kBar);
        EXPECT_FALSE(on.applyLargestPreset);
        // The new height must be stored first, because switching the bar off takes the bar height
        // from the layout's current window height.
        layout.windowHeight = on.windowHeight;
        EXPECT_EQ(StatusBarOffHeight(layout), size.height);
    }
    layout.windowWidth = 408;  // a corner-dragged 400 x 300 picture
    layout.windowHeight = 308;
    // 408 - 8 = 400 matches no preset width, so the caller is told to apply the largest preset.
    EXPECT_TRUE(StatusBarOnSize(layout).applyLargestPreset);
}

// Entering full screen hides the cursor and leaving it shows the cursor again. The timer is
// stopped on entering and started on leaving, but without the bar neither is requested.
TEST(WindowGeometryTest, FullScreenToggleStopsAndStartsTheTimerOnlyWithTheBar)
{
    struct Case {
        bool fullScreen, bar;
        FullScreenChange change;
    };
    const Case cases[] = {
        {false, true, {true, false, false, true}},
        {false, false, {true, false, false, false}},
        {true, true, {false, true, true, false}},
        {true, false, {false, true, false, false}},
    };
    for (const Case& c : cases) {
        FullScreenChange change = ToggleFullScreen(c.fullScreen, c.bar);
        EXPECT_EQ(change.fullScreen, c.change.fullScreen);
        EXPECT_EQ(change.showCursor, c.change.showCursor);
        EXPECT_EQ(change.startTimer, c.change.startTimer);
        EXPECT_EQ(change.stopTimer, c.change.stopTimer);
    }
}

}  // namespace
}  // namespace satlyx::viewer
