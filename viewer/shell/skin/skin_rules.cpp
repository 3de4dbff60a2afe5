/*
 * Answers questions about shaped buttons, picture sizes, dialog placement and volume steps from
 * constant tables and small sums. Nothing is stored between calls, and unknown ids fall back to an
 * empty result or, for picture sizes, to the default size. The buttons in the tables have odd ids,
 * which leaves the next even id for the pressed picture.
 */
#include "viewer/shell/skin/skin_rules.h"

#include <cstdlib>

namespace satlyx::viewer {

namespace {

constexpr int kOval = 1;
constexpr int kRounded = 2;
constexpr int kRound = 3;

constexpr ButtonRegion kConfirmCancel[] = {{1005, kOval}, {1007, kOval}};
constexpr ButtonRegion kChannels[] = {
    {1005, kOval},  {1007, kOval},  {1015, kRounded}, {1019, kRound}, {1021, kRound},
    {1023, kRound}, {1025, kRound}, {1027, kRound},   {1029, kRound}, {1031, kRound},
    {1033, kRound}, {1035, kRound}, {1037, kRound},   {1039, kRound}, {1041, kRound}};
constexpr ButtonRegion kGuide[] = {{1009, kOval}, {1007, kOval}};
constexpr ButtonRegion kDetails[] = {{1013, kOval}, {1017, kOval}, {1007, kOval}, {1011, kOval}};
constexpr ButtonRegion kTransponder[] = {{1005, kOval}, {1007, kOval}, {1015, kRounded}};

constexpr int kVolumeStep = 300;
constexpr int kVolumeLevels = 10;

// Where the links lead; the server and the address are ours to choose.
constexpr std::string_view kUpdatePage = "https://www.corvanex.de/vistrel/index.php?subcat=1";
constexpr std::string_view kForumPage = "https://www.corvanex.de/board/index.php";
constexpr std::string_view kContactMail = "mailto:vistrel@corvanex.de?subject=Vistrel";

}  // namespace

// The spans refer to static tables and stay valid for the whole run.
std::span<const ButtonRegion> ButtonRegionsOf(int dialogId)
{
    switch (dialogId) {
        case 1:
        case 8:
        case 12:
            return kConfirmCancel;
        case 2:
            return kChannels;
        case 4:
            return kGuide;
        case 6:
            return kDetails;
        case 9:
            return kTransponder;
        default:
            return {};
    }
}

int ButtonBitmapId(int controlId, bool pressed)
{
    return controlId + (pressed ? 1 : 0);
}

LayoutSize ButtonBitmapSize(int bitmapId)
{
    // Both states are covered: 1016 is the pressed 1015, and 1042 the pressed 1041.
    if (bitmapId == 1015 || bitmapId == 1016) return {45, 40};
    if (bitmapId >= 1019 && bitmapId <= 1042) return {32, 30};
    return {80, 40};
}

LayoutPoint CenteredOver(LayoutRect owner, int width, int height, int statusBarHeight)
{
    return {owner.left + ((owner.right - owner.left) - width) / 2,
            owner.top + ((owner.bottom - owner.top - statusBarHeight) - height) / 2};
}

int VolumeLevel(int32_t volume)
{
    // Division truncates toward zero, so -900 and -1000 both give 3 steps and level 7.
    return kVolumeLevels - std::abs(volume / kVolumeStep);
}

WheelSteps SliderWheelSteps(int level, int position)
{
    // From level 5 to position 3 gives two messages with delta 0, to position 8 three with delta
    // -1; no move gives none.
    if (position < level) return {level - position, 0};
    if (position > level) return {position - level, -1};
    return {};
}

LayoutPoint VolumeDialogPosition(LayoutPoint click, int width, int height)
{
    // A click at 100, 200 with a 40 x 150 dialog gives 80, 55, so the bottom edge is at 205.
    return {click.x - width / 2, click.y - height + 5};
}

std::string_view AboutLinkTarget(int controlId)
{
    switch (controlId) {
        case 1001:
            return kUpdatePage;
        case 1002:
            return kForumPage;
        case 1003:
            return kContactMail;
        default:
            return {};
    }
}

}  // namespace satlyx::viewer
