#pragma once
// The transponder channels (dialog 9): the channels of the tuned transponder, switched without a
// receiver request.

#include <windows.h>

#include "viewer/channels/win/channels_context_win.h"

namespace satlyx::viewer {

// Key 'T': modal over `owner`.
void ShowTransponderDialog(HWND owner, const ChannelsContext& channels);

}  // namespace satlyx::viewer
