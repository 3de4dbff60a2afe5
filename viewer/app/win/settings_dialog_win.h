#pragma once
// The settings dialog (1).

#include <windows.h>

namespace satlyx::viewer {

// Modal over `owner`; true when it was confirmed.
bool ShowSettingsDialog(HWND owner);

}  // namespace satlyx::viewer
