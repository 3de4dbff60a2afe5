#pragma once
// The channel dialog (dialog 2): picking a channel from the whole satellite list or the user
// bouquets, switching to it, the previous channel and the favourite positions.

#include <windows.h>

namespace satlyx::viewer {

// Modal over `owner`; returns when the dialog is closed.
void ShowChannelDialog(HWND owner);

}  // namespace satlyx::viewer
