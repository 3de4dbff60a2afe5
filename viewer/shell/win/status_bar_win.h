#pragma once
// The status bar below the picture: creation, part texts, the one-second measuring timer and the
// clicks on its parts. Showing and hiding it with the window is the window layout's.

#include <windows.h>

#include <cstdint>
#include <string>

namespace satlyx::viewer {

inline constexpr UINT_PTR kStatusTimerId = 1;
inline constexpr UINT kStatusTimerMs = 1000;

// The capture filter's GetParameter for a numeric code, false when there is no answer; handed
// in by the program, as the playback sits above the status bar.
using CaptureParameterReader = bool (*)(int code, long long& first, long long& second);

// Creates the hidden bar with its nine parts and initial texts, reading the measurements of the
// timer through `readCaptureParameter`; returns its height.
int CreateStatusBar(HWND mainWindow, CaptureParameterReader readCaptureParameter);
// The text of one part.
void SetStatusBarText(int part, const std::string& text);
// Sizes the parts from the extents of their texts in the bar's font for the bar's width (after
// every size change).
void LayOutStatusBarParts();
// Part 1: the volume bar for the ten volume steps (any other value leaves the text), or the
// muted text.
void ShowVolumeInStatusBar(int32_t volume);
void ShowMutedInStatusBar();
// Timeshift in the bar, whole at 768 x 576: part 4 shows `instead` (a recording's time, a note
// about the store) in place of the resynchronisation count while it is not empty, and part 0
// shows `position` (the distance behind live) in front of the service.
void SetTimeshiftStatus(const std::string& instead, const std::string& position);
// Timer 1: the bitrates and the resynchronisation count from the capture filter.
void OnStatusTimer();
// WM_PARENTNOTIFY for a mouse button pressed on a child at `clientPoint`; while `busy` (a
// restart or the close runs) the clicks that open a modal window are dropped.
void OnStatusBarClick(HWND mainWindow, UINT buttonMessage, POINT clientPoint, bool busy);

}  // namespace satlyx::viewer
