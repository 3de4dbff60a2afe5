#pragma once
// The playback restart around a switch from the channel dialog.

#include <windows.h>

#include <string>

namespace satlyx::viewer {

// Hides the dialog, shows the synchronisation window, stops playback, sends the receiver the
// switch request with `serviceKey`, rebuilds and restarts the graph, restores the volume and the
// service display, rebuilds the audio menu and opens the quick guide when that is on. The dialog
// stays hidden. True when the receiver accepted the switch.
bool RunChannelSwitch(HWND dialog, const std::string& serviceKey, bool alternativeAudioDecoder);

}  // namespace satlyx::viewer
