#pragma once
// The main window class "Vistrel Class" and its window procedure.

#include <windows.h>

namespace satlyx::viewer {

inline constexpr char kMainWindowClass[] = "Vistrel Class";
inline constexpr char kMainWindowTitle[] = "Vistrel";

bool RegisterMainWindowClass(HINSTANCE programInstance);
// Not yet visible; topmost when `alwaysOnTop`.
HWND CreateMainWindow(HINSTANCE programInstance, bool alwaysOnTop);

// Opens the help "vistrel.chm" from the program's folder through the shell; false when the shell
// does not find it.
bool OpenHelpFile(HWND owner);

}  // namespace satlyx::viewer
