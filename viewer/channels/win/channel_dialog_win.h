#pragma once
// The channel dialog (dialog 2): picking a channel from the whole satellite list or the user
// bouquets, switching to it, the previous channel and the favourite positions.

#include <windows.h>

#include <string>

#include "viewer/channels/win/channels_context_win.h"

namespace satlyx::viewer {

// Shows a favourite just assigned in the main window's context menu.
using FavouriteMenuEntrySetter = void (*)(int menuId, const std::string& text);

// Modal over `owner`; returns when the dialog is closed.
void ShowChannelDialog(HWND owner, const ChannelsContext& channels,
                       FavouriteMenuEntrySetter setFavouriteMenuEntry);

}  // namespace satlyx::viewer
