#pragma once
// The reminder: its dialog and timer 2 of the main window.

#include <windows.h>

#include "viewer/guide/win/guide_context_win.h"

namespace satlyx::viewer {

// Key 'W': the reminder dialog, modal over `owner`.
void ShowReminderDialog(HWND owner, const GuideContext& guide);
// Timer 2 fired: the box with the user's text, owned by the main window.
void OnReminderTimer(HWND mainWindow);

}  // namespace satlyx::viewer
