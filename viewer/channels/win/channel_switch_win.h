#pragma once
// The playback restart around a switch: from the channel dialog and by the favourite keys.

#include <windows.h>

#include <string>

#include "viewer/channels/win/channels_context_win.h"

namespace satlyx::viewer {

// Hides the dialog, shows the synchronisation window, stops playback, sends the receiver the
// switch request with `serviceKey`, starts the graph again (kept when it has the same filters,
// else rebuilt), restores the volume and the
// service display, rebuilds the audio menu and opens the quick guide when that is on. The dialog
// stays hidden. True when the receiver accepted the switch.
bool RunChannelSwitch(HWND dialog, const ChannelsContext& channels, const std::string& serviceKey,
                      bool alternativeAudioDecoder);
// The favourite switch of the F keys: the whole restart with the service text; a healthy graph
// with the same filters is kept and started again rather than rebuilt.
void SwitchToFavourite(HWND owner, const ChannelsContext& channels, const std::string& serviceText);

}  // namespace satlyx::viewer
