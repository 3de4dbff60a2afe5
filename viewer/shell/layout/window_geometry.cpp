/*
 * Works out window sizes and positions as arithmetic on plain rectangles, without calling the
 * window system. Sizes go from picture to window by adding the frame and, where shown, the status
 * bar, and back by subtracting them. The kept state lives in the caller's MainWindowLayout;
 * ApplyClientSize is the one function that changes it, while the others return their results.
 */
#include "viewer/shell/layout/window_geometry.h"

#include <array>
#include <cstdlib>

namespace satlyx::viewer {

namespace {

// PresetOf finds an entry by its number less one, so the order must follow the numbers. All three
// pictures are 4:3.
constexpr std::array<SizePreset, 3> kPresets = {{
    {1, 4001, 192, 144, "192x144"},
    {2, 4002, 384, 288, "384x288"},
    {3, 4003, 768, 576, "768x576"},
}};

constexpr int kSnapDistance = 5;
constexpr uint32_t kNegativeCoordinate = 0x7FFF;

// One coordinate of a stored position: a value beyond the room, or one that was negative when
// stored (0x7FFF and above as unsigned), is pulled back onto the virtual screen.
int CorrectStoredCoordinate(uint32_t value, int room)
{
    // Compared as signed 64-bit values: room is negative when the window is larger than the
    // virtual screen, and as an unsigned number it would look huge.
    if (static_cast<long long>(value) > room) {
        return value >= kNegativeCoordinate ? 0 : room;
    }
    return value >= kNegativeCoordinate ? 0 : static_cast<int>(value);
}

LayoutRect Shift(LayoutRect r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

const SizePreset& PresetOf(int preset)
{
    if (preset == 1 || preset == 2) return kPresets[static_cast<size_t>(preset - 1)];
    return kPresets[2];
}

int PresetOfPictureWidth(int pictureWidth)
{
    for (const SizePreset& p : kPresets) {
        if (p.pictureWidth == pictureWidth) return p.number;
    }
    return 0;
}

LayoutSize PresetWindowSize(int preset, const LayoutMetrics& metrics, bool statusBarOn,
                            int statusBarHeight)
{
    const SizePreset& p = PresetOf(preset);
    return {metrics.frameWidth + p.pictureWidth,
            metrics.frameHeight + p.pictureHeight + (statusBarOn ? statusBarHeight : 0)};
}

LayoutPoint CenteredPresetPosition(int currentLeft, LayoutSize window, const LayoutMetrics& metrics)
{
    int x = (metrics.screenWidth - window.width) / 2;
    // With a 1920-pixel screen and a 392-pixel window x is 764; a window whose left edge is at
    // 2000 gets 2684. The second screen is thus taken to be as wide as the primary one.
    if (currentLeft >= metrics.screenWidth) x += metrics.screenWidth;
    return {x, (metrics.screenHeight - window.height) / 2};
}

uint32_t PackPoint(int x, int y)
{
    return (static_cast<uint32_t>(x) & 0xFFFFu) << 16 | (static_cast<uint32_t>(y) & 0xFFFFu);
}

LayoutPoint UnpackPoint(uint32_t packed)
{
    return {static_cast<int16_t>(packed >> 16), static_cast<int16_t>(packed & 0xFFFFu)};
}

RestoredPosition RestoreWindowPosition(uint32_t stored, LayoutSize window,
                                       const LayoutMetrics& metrics)
{
    // Unlike in UnpackPoint, the halves are read as unsigned here: a left edge of -100 was stored
    // as 0xFF9C, that is 65436, and comes back as 0.
    int x = CorrectStoredCoordinate(stored >> 16, metrics.virtualWidth - window.width);
    int y = CorrectStoredCoordinate(stored & 0xFFFFu, metrics.virtualHeight - window.height);
    return {{x, y}, PackPoint(x, y)};
}

LayoutRect KeepPictureAspect(LayoutRect r, SizingEdge edge, const LayoutMetrics& metrics)
{
    const int fw = metrics.frameWidth;
    // C++ keeps the sign of the dividend and truncates toward zero, as the rule wants.
    const int d = (r.bottom - r.top - metrics.frameHeight) % 3;
    // The corner opposite the dragged one stays put. The dragged top or bottom first moves by d so
    // that the height divides by 3, then the width follows from the height. With both frame sizes
    // 8, dragging the bottom right of 0, 0, 500, 310 gives d = 2, bottom 308, picture height 300
    // and right 408.
    switch (edge) {
        case SizingEdge::TopLeft:
            r.top += d;
            // The bracket holds the picture height negated, so the left edge lands to the left of
            // the fixed right edge.
            r.left = r.right - fw + (4 * (r.top - r.bottom + fw)) / 3;
            break;
        case SizingEdge::TopRight:
            r.top += d;
            r.right = r.left + fw + (4 * (r.bottom - r.top - fw)) / 3;
            break;
        case SizingEdge::BottomLeft:
            r.bottom -= d;
            r.left = r.right - fw + (4 * (r.top - r.bottom + fw)) / 3;
            break;
        case SizingEdge::BottomRight:
            r.bottom -= d;
            r.right = r.left + fw + (4 * (r.bottom - r.top - fw)) / 3;
            break;
        default:
            break;
    }
    return r;
}

LayoutRect ShrinkBeyondVirtualScreen(LayoutRect r, const LayoutMetrics& metrics)
{
    if (r.right - r.left > metrics.virtualWidth || r.bottom - r.top > metrics.virtualHeight) {
        r.right -= 4;
        r.bottom -= 3;
    }
    return r;
}

LayoutRect SnapToScreen(LayoutRect r, bool keepOnDesktop, int virtualWidth, int virtualHeight)
{
    if (keepOnDesktop) {
        if (r.left < 0) {
            r = Shift(r, -r.left, 0);
        } else if (r.right > virtualWidth) {
            r = Shift(r, virtualWidth - r.right, 0);
        }
        if (r.top < 0) {
            r = Shift(r, 0, -r.top);
        } else if (r.bottom > virtualHeight) {
            r = Shift(r, 0, virtualHeight - r.bottom);
        }
        return r;
    }
    // Strictly less than 5: a left edge at -4 or 4 snaps, one at 5 does not.
    if (std::abs(r.left) < kSnapDistance) {
        r = Shift(r, -r.left, 0);
    } else if (r.right > virtualWidth - kSnapDistance && r.right < virtualWidth + kSnapDistance) {
        r = Shift(r, virtualWidth - r.right, 0);
    }
    if (std::abs(r.top) < kSnapDistance) {
        r = Shift(r, 0, -r.top);
    } else if (r.bottom > virtualHeight - kSnapDistance &&
               r.bottom < virtualHeight + kSnapDistance) {
        r = Shift(r, 0, virtualHeight - r.bottom);
    }
    return r;
}

LayoutSize MinimumTrackSize(const LayoutMetrics& metrics)
{
    return {metrics.frameWidth + 104, metrics.frameHeight + 78};
}

CornerHit HitTestCorner(int x, int y, int right, int bottom, bool statusBarOn)
{
    if (statusBarOn) return CornerHit::None;
    if (x < 0 && y < 0) return CornerHit::TopLeft;
    if (x > right && y < 0) return CornerHit::TopRight;
    if (x > right && y > bottom) return CornerHit::BottomRight;
    if (x < 0 && y > bottom) return CornerHit::BottomLeft;
    return CornerHit::None;
}

void ApplyClientSize(MainWindowLayout& layout, int clientWidth, int clientHeight)
{
    // A full-screen window has no frame to add. ClientSizeOf reverses this as long as the mode is
    // the same in both calls.
    if (layout.fullScreen) {
        layout.windowWidth = clientWidth;
        layout.windowHeight = clientHeight;
    } else {
        layout.windowWidth = clientWidth + layout.metrics.frameWidth;
        layout.windowHeight = clientHeight + layout.metrics.frameHeight;
    }
}

LayoutSize ClientSizeOf(const MainWindowLayout& layout)
{
    if (layout.fullScreen) return {layout.windowWidth, layout.windowHeight};
    return {layout.windowWidth - layout.metrics.frameWidth,
            layout.windowHeight - layout.metrics.frameHeight};
}

bool StatusBarCounts(bool statusBarOn, bool fullScreen)
{
    return statusBarOn && !fullScreen;
}

StatusBarSwitch StatusBarOnSize(const MainWindowLayout& layout)
{
    StatusBarSwitch change;
    change.windowHeight = layout.windowHeight + layout.statusBarHeight;
    // Only the width decides: less the frame it must be 192, 384 or 768 to count as a preset.
    change.applyLargestPreset =
        PresetOfPictureWidth(layout.windowWidth - layout.metrics.frameWidth) == 0;
    return change;
}

int StatusBarOffHeight(const MainWindowLayout& layout)
{
    return layout.windowHeight - layout.statusBarHeight;
}

FullScreenChange ToggleFullScreen(bool fullScreen, bool statusBarOn)
{
    FullScreenChange change;
    // The parameter is the mode before the switch, so it is true when leaving full screen. The two
    // timer flags are never both set.
    change.fullScreen = !fullScreen;
    change.showCursor = fullScreen;
    change.startTimer = fullScreen && statusBarOn;
    change.stopTimer = !fullScreen && statusBarOn;
    return change;
}

}  // namespace satlyx::viewer
