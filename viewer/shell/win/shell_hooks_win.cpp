/*
 * Gives three of the hooks empty bodies and reports each main window key as not handled.
 */
#include "viewer/shell/win/shell_hooks_win.h"

#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

void ToggleMute(HWND) {}

bool HandleMainWindowKey(HWND, WPARAM)
{
    return false;
}

void ShowSettingsDialog(HWND) {}

void SetFavouriteMenuEntry(int, const std::string&) {}

}  // namespace satlyx::viewer
