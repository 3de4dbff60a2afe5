#include "viewer/shell/win/shell_hooks_win.h"

#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

void RebuildAudioMenu(HWND) {}

void OnAudioCommand(HWND, int) {}

void OnSubServiceCommand(HWND, int) {}

void ShowTransponderDialog(HWND) {}

void ShowQuickGuide(HWND) {}

void ShowReminderDialog(HWND) {}

}  // namespace satlyx::viewer
