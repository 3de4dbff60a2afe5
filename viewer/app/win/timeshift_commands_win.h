#pragma once
// Pausing, going back and recording: the keys Page Up, Page Down, End and 'X' (and the context
// menu's "Aufnahme starten"/"Aufnahme beenden" and "Live"), the timer that follows the capture
// filter's position and recording, and the recording's end at the close.

#include <windows.h>

#include <cstdint>

namespace satlyx::viewer {

inline constexpr UINT_PTR kTimeshiftTimerId = 3;
inline constexpr UINT kTimeshiftTimerMs = 1000;

// Whether the settings ask the capture filter to keep the stream.
bool TimeshiftOn();
// The recording folder of the settings; an empty one becomes the user's videos folder with the
// subfolder "Vistrel" (at startup, before the settings are read or written).
void FillDefaultRecordingFolder();
// Page Up / Page Down: moves the picture by `deltaMs`; a paused graph runs again to show it.
void MoveTimeshift(int64_t deltaMs);
// End and "Live".
void ReturnToLive();
// 'X' and the menu entry: starts a recording of what is on screen, or ends it.
void ToggleRecording(HWND window);
// Timer 3 (while timeshift is on): the status text, the menu entry, and the message of a
// recording that ended by itself.
void OnTimeshiftTimer(HWND window);
// The close: ends a running recording before the graph goes.
void EndRecordingForClose(HWND window);

}  // namespace satlyx::viewer
