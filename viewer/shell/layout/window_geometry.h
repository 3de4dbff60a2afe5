#pragma once
// The main window's geometry as plain rules: the picture-size presets, centring, the stored
// position, keeping the picture at 4:3 while a corner is dragged, snapping to the screen edges,
// the status bar and full-screen switches. The Win32 shell feeds them with its messages and
// applies their results.

#include <cstdint>
#include <string_view>

namespace satlyx::viewer {

struct LayoutRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutPoint {
    int x = 0;
    int y = 0;
    bool operator==(const LayoutPoint&) const = default;
};

struct LayoutSize {
    int width = 0;
    int height = 0;
    bool operator==(const LayoutSize&) const = default;
};

// A point in 32 bits, as the WindowPosition setting and the volume dialog's creation parameter
// carry it: x in the high, y in the low 16 bits, each truncated to 16 bits (a negative
// coordinate in its two's-complement form).
uint32_t PackPoint(int x, int y);
// The halves as signed coordinates: screens left of or above the primary one are negative.
LayoutPoint UnpackPoint(uint32_t packed);

// System metrics read once when the main window is created.
struct LayoutMetrics {
    int frameWidth = 0;   // 2 x (SM_CXFRAME + SM_CXBORDER)
    int frameHeight = 0;  // 2 x (SM_CYFRAME + SM_CYBORDER)
    int screenWidth = 0;  // the primary screen
    int screenHeight = 0;
    int virtualWidth = 0;  // the virtual screen, taken to start at 0, 0
    int virtualHeight = 0;
};

// What the main window keeps for the whole run. In windowed mode the window size is the outer
// size (status bar included when shown); in full-screen mode it is the client size.
struct MainWindowLayout {
    LayoutMetrics metrics;
    int statusBarHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    bool fullScreen = false;
};

struct SizePreset {
    int number;  // 1, 2, 3
    int command;
    int pictureWidth;
    int pictureHeight;
    std::string_view text;  // the WindowSize setting
};

// Preset 1, 2 or 3; any other number is preset 3.
const SizePreset& PresetOf(int preset);
// The preset whose picture is `pictureWidth` wide, or 0 for a freely sized window.
int PresetOfPictureWidth(int pictureWidth);

// The window size of a preset, with the status bar's height when it is shown.
LayoutSize PresetWindowSize(int preset, const LayoutMetrics& metrics, bool statusBarOn,
                            int statusBarHeight);
// Where a preset size puts the window: centred on the primary screen, or on a second screen to
// its right when the window's left edge lies beyond the primary one.
LayoutPoint CenteredPresetPosition(int currentLeft, LayoutSize window,
                                   const LayoutMetrics& metrics);

// The stored WindowPosition (left in the high, top in the low 16 bits, both unsigned) corrected
// against the virtual screen; `packed` is the corrected value written back.
struct RestoredPosition {
    LayoutPoint point;
    uint32_t packed = 0;
};
RestoredPosition RestoreWindowPosition(uint32_t stored, LayoutSize window,
                                       const LayoutMetrics& metrics);

// The edge or corner being dragged, with the values of WM_SIZING.
enum class SizingEdge {
    Left = 1,
    Right = 2,
    Top = 3,
    TopLeft = 4,
    TopRight = 5,
    Bottom = 6,
    BottomLeft = 7,
    BottomRight = 8
};

// Keeps the picture (window less frame) at 4:3 while a corner is dragged; edges are unchanged.
LayoutRect KeepPictureAspect(LayoutRect proposed, SizingEdge edge, const LayoutMetrics& metrics);
// A rectangle wider or higher than the virtual screen loses 4 x 3 pixels (keep-on-desktop mode).
LayoutRect ShrinkBeyondVirtualScreen(LayoutRect rect, const LayoutMetrics& metrics);
// Keeps a moved rectangle on the desktop, or snaps it magnetically to edges within 5 pixels.
LayoutRect SnapToScreen(LayoutRect rect, bool keepOnDesktop, int virtualWidth, int virtualHeight);

// The smallest window a corner drag may make.
LayoutSize MinimumTrackSize(const LayoutMetrics& metrics);

enum class CornerHit { None, TopLeft, TopRight, BottomRight, BottomLeft };
// The corner under a client point outside the client rectangle (right edge `right`, bottom edge
// `bottom`); corners resize only while the status bar is off.
CornerHit HitTestCorner(int x, int y, int right, int bottom, bool statusBarOn);

// WM_SIZE: the kept window size from the client size.
void ApplyClientSize(MainWindowLayout& layout, int clientWidth, int clientHeight);
// The client size RefreshVideoLayout sends with WM_SIZE.
LayoutSize ClientSizeOf(const MainWindowLayout& layout);
// Whether the video placement leaves room for the status bar.
bool StatusBarCounts(bool statusBarOn, bool fullScreen);

// Switching the status bar on: the new height, and whether the window keeps its preset size
// (resize in place) or is freely sized (then preset 3 is applied instead).
struct StatusBarSwitch {
    int windowHeight = 0;
    bool applyLargestPreset = false;
};
StatusBarSwitch StatusBarOnSize(const MainWindowLayout& layout);
int StatusBarOffHeight(const MainWindowLayout& layout);

// Full-screen toggle: what the window does on the way in or out.
struct FullScreenChange {
    bool fullScreen = false;  // the new mode
    bool showCursor = false;  // ShowCursor(true) when leaving, false when entering
    bool startTimer = false;  // status timer started again (leaving with the bar on)
    bool stopTimer = false;   // status timer stopped (entering with the bar on)
};
FullScreenChange ToggleFullScreen(bool fullScreen, bool statusBarOn);

}  // namespace satlyx::viewer
