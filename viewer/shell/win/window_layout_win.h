#pragma once
// The main window's geometry operations, applied with the rules of viewer/shell/layout: the size
// presets, the status bar on and off, full screen, the 16:9 picture, and the window messages
// that size, move and hit-test the window.

#include <windows.h>

#include <optional>

#include "viewer/shell/win/status_bar_win.h"

namespace satlyx::viewer {

// Places the video window for a main window kept at `width` x `height`; handed in by the
// program, as the playback sits above the layout.
using VideoPlacer = void (*)(int width, int height, bool countStatusBar);

// Main window creation: the status bar, the context menu, the saved size and position. The
// layout places the video through `placeVideo` from then on.
void OnMainWindowCreate(HWND window, VideoPlacer placeVideo,
                        CaptureParameterReader readCaptureParameter);
// Re-places the video picture for the current size and 16:9 flag.
void RefreshVideoLayout(HWND window);

// Commands 4001, 4002, 4003: the preset's size, centred on its screen, its check mark.
void ApplyWindowSize(HWND window, int preset);
// Commands 4004 and 4005; nothing when the bar already is in that state.
void ShowStatusBar(HWND window);
void HideStatusBar(HWND window);
// Command 4012, Enter and the double click.
void ToggleFullScreenMode(HWND window);
bool IsFullScreen();
// The window's top-left corner in a window; on the full screen the one it had before.
POINT WindowedPosition(HWND window);
// The Tab key: the other picture format, the video placed again, status bar part 3.
void ToggleWideFormat(HWND window);

// Window messages of the main window.
void OnSize(int clientWidth, int clientHeight);
void OnWindowPosChanged(HWND window);
void OnGetMinMaxInfo(MINMAXINFO& info);
// The corner under the cursor while the status bar is off; nullopt leaves it to the default.
std::optional<LRESULT> OnNcHitTest(HWND window, LPARAM screenPoint);
void OnSizing(HWND window, WPARAM edge, RECT& proposed);
void OnMoving(RECT& proposed);
// Left button on the picture: drag the window (windowed mode only).
void OnPictureLeftButtonDown(HWND window);

}  // namespace satlyx::viewer
