#pragma once
// The settings dialog (1).

#include <windows.h>

namespace satlyx::viewer {

// Modal over `owner`.
void ShowSettingsDialog(HWND owner);

}  // namespace satlyx::viewer
