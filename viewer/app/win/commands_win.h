#pragma once
// The main window's commands: keys and menu ids by the command table, each row's handler, the
// mouse on the picture, the status bar's menu messages and the owner-drawn menu items. While a
// playback restart runs, commands that need the graph or the receiver are dropped and graph
// events and the close request wait for its end.

#include <windows.h>

namespace satlyx::viewer {

inline constexpr UINT WM_SHOWCHANNELMENU = 0x8002;
inline constexpr UINT WM_SHOWVIDEOMENU = 0x8003;
inline constexpr UINT WM_SHOWAUDIOMENU = 0x8004;

// Handles the message when it is one of the commands; `result` is then the window procedure's
// answer.
bool HandleCommandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result);

// Keys of the main window; false when the key is not handled.
bool HandleMainWindowKey(HWND window, WPARAM key);
// Mute toggle (the middle mouse button).
void ToggleMute(HWND window);
// One volume step as a wheel notch with `wheelDelta` (unmuting first).
void StepVolume(HWND window, int wheelDelta);

}  // namespace satlyx::viewer
