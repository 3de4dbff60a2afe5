/*
 * Pins the numbers behind the dialog skin: which region each button gets per dialog, which picture
 * it shows and how big that is, where dialogs are placed, and how a slider move becomes wheel
 * steps. The rules are called with plain ids and coordinates, so no window or resource is needed
 * and the tests share no state. Expected values are written out rather than recomputed.
 */
#include "viewer/shell/skin/skin_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::viewer {
namespace {

// Flattens the rule's entries to pairs that compare with a literal list; the rule's order is kept,
// so a reordered table fails too.
std::vector<std::pair<int, int>> RegionsOf(int dialogId)
{
    std::vector<std::pair<int, int>> list;
    for (const ButtonRegion& r : ButtonRegionsOf(dialogId))
        list.emplace_back(r.buttonId, r.regionId);
    return list;
}

TEST(SkinRulesTest, ButtonRegionsByDialog)
{
    using L = std::vector<std::pair<int, int>>;
    for (int dialog : {1, 8, 12}) EXPECT_EQ(RegionsOf(dialog), (L{{1005, 1}, {1007, 1}}));
    L channels = {{1005, 1}, {1007, 1}, {1015, 2}};
    // Twelve odd ids; the even number after each is its pressed picture.
    for (int id = 1019; id <= 1041; id += 2) channels.emplace_back(id, 3);
    EXPECT_EQ(RegionsOf(2), channels);
    EXPECT_EQ(RegionsOf(4), (L{{1009, 1}, {1007, 1}}));
    EXPECT_EQ(RegionsOf(6), (L{{1013, 1}, {1017, 1}, {1007, 1}, {1011, 1}}));
    EXPECT_EQ(RegionsOf(9), (L{{1005, 1}, {1007, 1}, {1015, 2}}));
    for (int dialog : {3, 5, 7, 10, 11}) EXPECT_TRUE(RegionsOf(dialog).empty()) << dialog;
}

TEST(SkinRulesTest, ButtonPicturesAndTheirSizes)
{
    EXPECT_EQ(ButtonBitmapId(1005, false), 1005);
    EXPECT_EQ(ButtonBitmapId(1005, true), 1006);
    struct Case {
        int bitmap;
        LayoutSize size;
    };
    const Case cases[] = {{1005, {80, 40}}, {1014, {80, 40}}, {1015, {45, 40}},
                          {1016, {45, 40}}, {1017, {80, 40}}, {1018, {80, 40}},
                          {1019, {32, 30}}, {1042, {32, 30}}, {1043, {80, 40}}};
    for (const Case& c : cases) EXPECT_EQ(ButtonBitmapSize(c.bitmap), c.size) << c.bitmap;
}

TEST(SkinRulesTest, CentringLeavesTheStatusBarOut)
{
    // Owner 776 x 606 at (124, 81) with a 22-pixel bar; dialog 301 x 201.
    EXPECT_EQ(CenteredOver({124, 81, 900, 687}, 301, 201, 22), (LayoutPoint{361, 272}));
    // Halves are cut: (606 - 201) / 2 = 202, plus 81 gives 283; the bar above lowers it to (584 -
    // 201) / 2 = 191, giving 272.
    EXPECT_EQ(CenteredOver({124, 81, 900, 687}, 301, 201, 0), (LayoutPoint{361, 283}));
    // Larger than the owner: truncation toward zero.
    EXPECT_EQ(CenteredOver({0, 0, 100, 100}, 201, 151, 0), (LayoutPoint{-50, -25}));
}

TEST(SkinRulesTest, VolumeDialogLevelsAndSliderSteps)
{
    EXPECT_EQ(VolumeLevel(0), 10);
    EXPECT_EQ(VolumeLevel(-1500), 5);
    EXPECT_EQ(VolumeLevel(-2700), 1);
    EXPECT_EQ(VolumeLevel(-450), 9);  // integer division
    // From level 5 (volume -1500) to 8: three steps up, each a wheel message with delta -1.
    EXPECT_EQ(SliderWheelSteps(5, 8), (WheelSteps{3, -1}));
    // Downward steps carry delta 0, not +1, so the count alone tells this from no move.
    EXPECT_EQ(SliderWheelSteps(5, 1), (WheelSteps{4, 0}));
    EXPECT_EQ(SliderWheelSteps(5, 5), (WheelSteps{0, 0}));

    // Centred on the click, 300 - 151 / 2 = 225, with the bottom edge 5 below it: 700 - 40 + 5 =
    // 665.
    EXPECT_EQ(VolumeDialogPosition({300, 700}, 151, 40), (LayoutPoint{225, 665}));
}

TEST(SkinRulesTest, AboutLinksHaveTheirPaths)
{
    EXPECT_TRUE(AboutLinkTarget(1001).ends_with("/vistrel/index.php?subcat=1"));
    EXPECT_TRUE(AboutLinkTarget(1002).ends_with("/board/index.php"));
    EXPECT_TRUE(AboutLinkTarget(1003).starts_with("mailto:"));
    EXPECT_TRUE(AboutLinkTarget(1003).ends_with("?subject=Vistrel"));
    EXPECT_TRUE(AboutLinkTarget(1000).empty());
}

}  // namespace
}  // namespace satlyx::viewer
