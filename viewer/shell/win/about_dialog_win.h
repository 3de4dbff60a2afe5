#pragma once
// The about dialog (dialog 3): the about text, the logo and three links.

#include <windows.h>

namespace satlyx::viewer {

// Modal, centred over `owner`.
void ShowAboutDialog(HWND owner);

}  // namespace satlyx::viewer
