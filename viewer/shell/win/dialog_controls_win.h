#pragma once
// Reading a dialog's controls the same way in every dialog.

#include <windows.h>

namespace satlyx::viewer {

inline bool IsChecked(HWND dialog, int id)
{
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

}  // namespace satlyx::viewer
