#pragma once
// The main window class "Vistrel Class" and its window procedure.

#include <windows.h>

namespace satlyx::viewer {

inline constexpr char kMainWindowClass[] = "Vistrel Class";
inline constexpr char kMainWindowTitle[] = "Vistrel";

bool RegisterMainWindowClass(HINSTANCE programInstance);
// Not yet visible; topmost when `alwaysOnTop`.
HWND CreateMainWindow(HINSTANCE programInstance, bool alwaysOnTop);

}  // namespace satlyx::viewer
