#pragma once
// The reminder's timer: timer 2 of the main window.

#include <windows.h>

namespace satlyx::viewer {

// Timer 2 fired: the box with the user's text, owned by the main window.
void OnReminderTimer(HWND mainWindow);

}  // namespace satlyx::viewer
