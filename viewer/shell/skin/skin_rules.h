#pragma once
// The dialog skin as plain rules: which button gets which outline, the sizes and ids of the
// button pictures, centring over the owner, and the volume dialog's arithmetic.

#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/shell/layout/window_geometry.h"

namespace satlyx::viewer {

struct ButtonRegion {
    int buttonId;
    int regionId;  // "RGN" resource 1 oval, 2 rounded, 3 circular
};

// The buttons of a dialog that get a window region; empty for dialogs without shaped buttons.
std::span<const ButtonRegion> ButtonRegionsOf(int dialogId);

// The picture of a bitmap button: its control id, plus 1 while it is pressed.
int ButtonBitmapId(int controlId, bool pressed);
LayoutSize ButtonBitmapSize(int bitmapId);

// The top-left corner that centres a `width` x `height` dialog over the owner's window rectangle;
// `statusBarHeight` (0 unless the owner is the main window with its bar shown) is left out below.
LayoutPoint CenteredOver(LayoutRect owner, int width, int height, int statusBarHeight);

// The volume dialog: level 1 ... 10 from the volume (0 gives 10, -2700 gives 1).
int VolumeLevel(int32_t volume);
// Moving the slider from `level` to `position` posts `count` wheel messages to the main window,
// each one volume step: delta 0 lowers, delta -1 raises.
struct WheelSteps {
    int count = 0;
    int delta = 0;
    bool operator==(const WheelSteps&) const = default;
};
WheelSteps SliderWheelSteps(int level, int position);
// The volume dialog's top-left corner: centred on the click, its bottom edge 5 pixels below it.
LayoutPoint VolumeDialogPosition(LayoutPoint click, int width, int height);

// The about dialog's three links (controls 1001, 1002, 1003); empty for any other control.
std::string_view AboutLinkTarget(int controlId);

}  // namespace satlyx::viewer
