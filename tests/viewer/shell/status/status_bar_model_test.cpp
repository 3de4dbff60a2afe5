/*
 * Checks the status bar's logic without a window: the texts of its nine parts, the bitrate meter,
 * the widths of the parts and what a click on them does. The meter is the only state: every tick
 * averages the new reading with the one stored by the tick before, so the order of ticks inside a
 * test matters. Part widths follow from the text widths, and the resulting right edges can be
 * handed to the click map so that clicks land on what is drawn.
 */
#include "viewer/shell/status/status_bar_model.h"

#include <gtest/gtest.h>

namespace satlyx::viewer {
namespace {

TEST(StatusBarModelTest, InitialTextsKeepTheirLeadingBlanks)
{
    // The first flag chooses the deinterlacer text (" D" or "  i"), the second the aspect text.
    // Leading blanks differ between parts and are compared exactly.
    auto texts = InitialStatusTexts(true, false);
    const char* expected[] = {" ? @ ???x??? (?:?)",
                              "  Vol: ||||||||||",
                              " D",
                              "  4:3",
                              " ReSync: ?",
                              " Video: ????KBit/s",
                              "  Audio: ???KBit/s",
                              " VideoPid: 0x????",
                              " AudioPid: 0x????"};
    for (int part = 0; part < kStatusBarPartCount; ++part) {
        EXPECT_EQ(texts[static_cast<size_t>(part)], expected[part]) << part;
    }
    auto other = InitialStatusTexts(false, true);
    EXPECT_EQ(other[kPartDeinterlacer], "  i");
    EXPECT_EQ(other[kPartAspect], " 16:9");
}

TEST(StatusBarModelTest, VolumeBarOnlyForTheTenSteps)
{
    for (int step = 0; step < 10; ++step) {
        // One bar is lost per 300 units: step 0 gives ten bars, step 9 (volume -2700) gives one.
        auto text = VolumeBarText(-300 * step);
        ASSERT_TRUE(text.has_value()) << step;
        EXPECT_EQ(*text, "  Vol: " + std::string(static_cast<size_t>(10 - step), '|'));
    }
    // No text for values between steps or above 0, and none for -3000 either, although it is a
    // multiple of 300: the bar never shows zero strokes.
    for (int32_t other : {-450, -1, 300, -3000, -10000}) {
        EXPECT_FALSE(VolumeBarText(other).has_value()) << other;
    }
}

TEST(StatusBarModelTest, BitratesAreTheMeanOfTwoReadingsAndFallToZeroAfterTwoTicks)
{
    BitrateMeter meter;
    // A fresh meter holds 0 as its previous reading, so the first tick shows half the real rate;
    // for audio (0 + 200000) / 2 / 1024 = 97.
    MeterTexts first = MeterTick(meter, 200000, 4000000, 3);
    EXPECT_EQ(first.video, " Video: 1953KBit/s");  // (0 + 4000000) / 2 / 1024
    EXPECT_EQ(first.audio, "  Audio: 97KBit/s");
    EXPECT_EQ(first.resync, " ReSync: 3");

    // The filter stopped: it answers 0, the texts fall to 0 on the second tick, maxima stay.
    MeterTexts second = MeterTick(meter, 0, 0, 3);
    // Same text as the first tick, since (4000000 + 0) / 2 is the same mean; only the third tick
    // averages two zeros.
    EXPECT_EQ(second.video, " Video: 1953KBit/s");
    MeterTexts third = MeterTick(meter, 0, 0, 3);
    EXPECT_EQ(third.video, " Video: 0KBit/s");
    EXPECT_EQ(third.audio, "  Audio: 0KBit/s");
    // Maxima keep the raw reading, not the mean: 4000000 / 1024 = 3906, twice what the text
    // showed.
    EXPECT_EQ(MaximumInKbit(meter.maximumVideo), 3906);
    EXPECT_EQ(MaximumInKbit(meter.maximumAudio), 195);

    MeterTick(meter, 150000, 5000000, 4);
    // Each maximum moves on its own: video rises to 5000000 while the lower audio reading of
    // 150000 leaves 200000 standing.
    EXPECT_EQ(meter.maximumVideo, 5000000);
    EXPECT_EQ(meter.maximumAudio, 200000);
    ResetMaxima(meter);  // "Yes" to either question resets both
    EXPECT_EQ(meter.maximumVideo, 0);
    EXPECT_EQ(meter.maximumAudio, 0);
}

TEST(StatusBarModelTest, MeterArithmeticIsSigned64BitShownInTheLow32Bits)
{
    BitrateMeter meter;
    // Planted directly, so that the mean becomes (-3000 + 0) / 2 = -1500; an unsigned calculation
    // would show a huge number instead.
    meter.previousVideo = -3000;
    MeterTexts texts = MeterTick(meter, 0, 0, 0x100000005LL);
    EXPECT_EQ(texts.video, " Video: -1KBit/s");  // -1500 / 1024 truncates toward zero
    EXPECT_EQ(texts.resync, " ReSync: 5");
    EXPECT_EQ(meter.maximumVideo, 0);              // a negative reading is no new maximum
    EXPECT_EQ(MaximumInKbit(0x40000000000LL), 0);  // 2^42 / 1024 = 2^32: low 32 bits are 0
}

TEST(StatusBarModelTest, RefusedReadingsKeepTheLastValues)
{
    BitrateMeter meter;
    MeterTick(meter, 200000, 4000000, 3);
    // No graph: both refused, the tick changes nothing.
    EXPECT_FALSE(MeterTickWith(meter, std::nullopt, std::nullopt).has_value());
    // A refused tick must not store 0 as the previous reading, or the next mean would be halved.
    EXPECT_EQ(meter.previousVideo, 4000000);

    // The filter refuses the bitrates only: they count as unchanged, the resyncs are new.
    auto texts = MeterTickWith(meter, std::nullopt, 5);
    ASSERT_TRUE(texts.has_value());
    // The stored reading stands in for the refused one: (4000000 + 4000000) / 2 / 1024 = 3906.
    EXPECT_EQ(texts->video, " Video: 3906KBit/s");
    EXPECT_EQ(texts->audio, "  Audio: 195KBit/s");
    EXPECT_EQ(texts->resync, " ReSync: 5");

    // An answered 0 is a real reading, unlike a refusal: video drops to (4000000 + 0) / 2 / 1024 =
    // 1953. This time the resyncs are refused and keep the 5 from the tick before.
    texts = MeterTickWith(meter, BitrateReading{0, 0}, std::nullopt);
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->video, " Video: 1953KBit/s");
    EXPECT_EQ(texts->resync, " ReSync: 5");
}

TEST(StatusBarModelTest, ClickMapWithTheHalfFrameOffset)
{
    using A = StatusClickAction;
    using B = StatusClickButton;
    // With half the frame width added to x, a strip begins 8 pixels after the previous edge and
    // ends 3 after its own. For width 8 and the edge at 192, x = 191 still belongs to part 0, 192
    // to 195 is a gap that drags the window, and 196 would start the volume strip. The last strip
    // lacks the extra 4 and stops 4 pixels before its edge.
    struct Case {
        B button;
        int x;
        A action;
    };
    // Frame width 8: every bound moves 4 pixels left.
    const Case cases[] = {
        {B::Left, 100, A::ChannelMenu},        {B::Left, 1, A::DragWindow},
        {B::Left, 2, A::ChannelMenu},          {B::Left, 191, A::ChannelMenu},
        {B::Left, 192, A::DragWindow},         {B::Left, 194, A::DragWindow},
        {B::Left, 195, A::DragWindow},         {B::Left, 200, A::VolumeDialog},
        {B::Left, 269, A::VolumeDialog},       {B::Left, 270, A::DragWindow},
        {B::Left, 280, A::ToggleDeinterlacer}, {B::Left, 300, A::ToggleWideFormat},
        {B::Left, 350, A::Resynchronise},      {B::Left, 400, A::VideoMaximum},
        {B::Left, 500, A::AudioMaximum},       {B::Left, 600, A::VideoMenu},
        {B::Left, 700, A::AudioMenu},          {B::Left, 767, A::AudioMenu},
        {B::Left, 768, A::DragWindow},         {B::Left, -5, A::DragWindow},
        {B::Right, 100, A::QuickGuide},        {B::Right, 1, A::ContextMenu},
        {B::Right, 300, A::ContextMenu},       {B::Middle, 100, A::ToggleMute},
        {B::Middle, 300, A::ToggleMute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.button) << " at " << c.x);
        // No edges are passed here, so the fixed layout applies.
        EXPECT_EQ(StatusBarClickAction(c.button, c.x, 8), c.action);
    }
    // An odd frame width halves with truncation: 7 gives 3.
    EXPECT_EQ(StatusBarClickAction(B::Left, 2, 7), A::DragWindow);
    // 3 + 3 = 6 is the first position inside part 0, while 2 + 3 = 5 is still outside; rounding 7
    // / 2 up to 4 would let x = 2 in.
    EXPECT_EQ(StatusBarClickAction(B::Left, 3, 7), A::ChannelMenu);
}

// The clicks that open a modal window directly wait for an idle viewer; the others post keys,
// menus or a drag, which the main window judges itself.
TEST(StatusBarModelTest, OnlyTheVolumeStripAndTheMaximaQuestionsAreModal)
{
    using A = StatusClickAction;
    // Lists the same thirteen actions the click map test reaches. Nothing checks that the table is
    // complete, so a new action needs a row by hand.
    const std::pair<A, bool> cases[] = {
        {A::ChannelMenu, false},  {A::VolumeDialog, true},       {A::ToggleDeinterlacer, false},
        {A::ToggleWideFormat, false}, {A::Resynchronise, false}, {A::VideoMaximum, true},
        {A::AudioMaximum, true},  {A::VideoMenu, false},         {A::AudioMenu, false},
        {A::DragWindow, false},   {A::QuickGuide, false},        {A::ContextMenu, false},
        {A::ToggleMute, false},
    };
    for (const auto& [action, modal] : cases) {
        EXPECT_EQ(OpensModalWindow(action), modal) << static_cast<int>(action);
    }
}

// Parts sized from what their texts need: the fixed layout while the texts fit it, wider parts
// where they do not, and part 0 giving up its spare width before anything is cut.
TEST(StatusBarModelTest, PartsFollowTheirTextsAndPartZeroGivesWayFirst)
{
    using Edges = std::array<int, kStatusBarPartCount>;
    // Every width here is below the fixed one, so the fixed layout (192 for part 0, 772 in all)
    // holds until the bar is narrower than 772.
    const Edges small = {100, 50, 14, 30, 60, 90, 90, 90, 90};
    // Tahoma 8 point: wider bitrate and PID texts.
    const Edges tahoma = {150, 62, 16, 30, 72, 112, 108, 101, 101};
    // The expected values are right edges, not widths, so a change in one part moves every edge
    // after it. If even the needed widths exceed the bar, part 0 shrinks below its text when the
    // others still fit: they take 656 of 768 in the Tahoma case from Wine, leaving it 112. At 500
    // the others alone need 514, so part 0 stays whole and the edges run past the bar.
    struct Case {
        const char* what;
        Edges needed;
        int barWidth;
        Edges edges;
    } cases[] = {
        {"texts fit, wide bar", small, 1024, kStatusBarPartRightEdges},
        {"texts fit, narrow bar: every spare pixel given up, the service whole, the right cut",
         small, 500, {100, 150, 164, 194, 254, 344, 434, 524, 614}},
        {"the smallest preset", small, 192, {100, 150, 164, 194, 254, 344, 434, 524, 614}},
        {"Wine's Tahoma, a long service name: its end gives way to the values",
         {170, 84, 16, 38, 76, 118, 102, 111, 111}, 768,
         {112, 196, 212, 250, 326, 444, 546, 657, 768}},
        {"texts fit, bar a little short: part 0 gives up 4", small, 768,
         {188, 266, 284, 318, 380, 476, 572, 668, 768}},
        {"wider texts, default size: part 0 to its text, then 6 from the volume", tahoma, 768,
         {150, 222, 240, 274, 346, 458, 566, 667, 768}},
        {"wider texts, a little more room: part 0 alone gives way", tahoma, 800,
         {176, 254, 272, 306, 378, 490, 598, 699, 800}},
        {"wider texts, room to spare", tahoma, 1024,
         {192, 270, 288, 322, 394, 506, 614, 715, 816}},
        {"long service name, room", {300, 1, 1, 1, 1, 1, 1, 1, 1}, 1200,
         {300, 378, 396, 430, 492, 588, 684, 780, 880}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusBarPartLayout(c.needed, c.barWidth), c.edges) << c.what;
    }
}

TEST(StatusBarModelTest, ClickMapFollowsTheRealEdges)
{
    using A = StatusClickAction;
    // Right edges as a layout with wider texts produces them; the fixed edges would put x = 153 in
    // part 0 rather than in a gap.
    const std::array<int, kStatusBarPartCount> edges = {150, 228, 246, 280, 352, 464, 572, 673, 774};
    // h = 4: part 0 from 2 to 149 (exclusive 1 and 150), part 5 from 356 to 463.
    const std::pair<int, A> cases[] = {
        {1, A::DragWindow},     {2, A::ChannelMenu},    {149, A::ChannelMenu},
        {150, A::DragWindow},   {153, A::DragWindow},   {154, A::VolumeDialog},
        {300, A::Resynchronise}, {355, A::DragWindow},  {356, A::VideoMaximum},
        {463, A::VideoMaximum}, {464, A::DragWindow},   {500, A::AudioMaximum},
        {600, A::VideoMenu},    {700, A::AudioMenu},    {769, A::AudioMenu},
        {770, A::DragWindow},
    };
    for (const auto& [x, action] : cases) {
        EXPECT_EQ(StatusBarClickAction(StatusClickButton::Left, x, 8, edges), action) << x;
    }
    // The right button tells only part 0 from the rest: 149 is its last pixel, 160 lies in the
    // volume strip.
    EXPECT_EQ(StatusBarClickAction(StatusClickButton::Right, 149, 8, edges), A::QuickGuide);
    EXPECT_EQ(StatusBarClickAction(StatusClickButton::Right, 160, 8, edges), A::ContextMenu);
}

TEST(StatusBarModelTest, TimeshiftAndRecordingTexts)
{
    // Milliseconds are cut to whole seconds, so 999 counts as 0 and 754999 as 754, which is 12:34.
    // The position is empty at 0 and adds an unpadded hour only from 3600 seconds on; the
    // recording time always has three fields and shows a negative time as zero.
    const struct {
        int64_t ms;
        const char* behind;
        const char* recorded;
    } cases[] = {
        {0, "", "REC 00:00:00"},
        {999, "", "REC 00:00:00"},
        {42000, "-00:42", "REC 00:00:42"},
        {754999, "-12:34", "REC 00:12:34"},
        {3599000, "-59:59", "REC 00:59:59"},
        {3723000, "-1:02:03", "REC 01:02:03"},
        {-5000, "", "REC 00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeshiftPositionText(c.ms), c.behind) << c.ms;
        EXPECT_EQ(RecordingTimeText(c.ms), c.recorded) << c.ms;
    }
}

}  // namespace
}  // namespace satlyx::viewer
