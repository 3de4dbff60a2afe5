#pragma once
// The commands that restart or steer playback: the favourite keys, the other audio decoder,
// resynchronising, pause and run, and the receiver's power commands.

#include <windows.h>

namespace satlyx::viewer {

// F1 ... F12: message 21 for an unassigned position, else the favourite switch.
void SwitchToFavouriteKey(HWND window, int position);
// 'A': the other audio decoder, with the graph rebuilt.
void RestartWithOtherAudioDecoder(HWND window);
// 'R': stop and start again, with the transponder channel's identifiers when one is chosen.
void Resynchronise();
// Space: pause a running graph, run one that is paused or stopped.
void TogglePlayback();
// 4013, 4014 (each after its question) and 4015 (unasked): stop, send the request, close.
void OnPowerCommand(HWND window, int command);
// The audio (50001 ...) and sub-service (60001 ...) entries, marked as restarts.
void OnTrackCommand(HWND window, int command);

}  // namespace satlyx::viewer
