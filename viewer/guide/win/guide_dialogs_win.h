#pragma once
// The programme guide's dialogs: the overview (4), the event details (6) and the timer editor (8).

#include <windows.h>

#include <optional>
#include <string>

#include "viewer/guide/event_details.h"
#include "viewer/guide/win/guide_context_win.h"

namespace satlyx::viewer {

// The overview, modal over the main window; closes at once when the receiver gives no guide.
void OpenProgrammeGuide(HWND mainWindow, const GuideContext& guide);
// The details of an event, modal over the overview, with the converted EventEpg reply (none
// shows the placeholders).
void OpenEventDetails(HWND overview, const GuideContext& guide,
                      const std::optional<std::string>& text);
// The timer editor, modal over `owner`, starting from the event.
void OpenTimerEditor(HWND owner, const GuideContext& guide, const SelectedEvent& event);

// Key 'Q': the quick guide's now and next, modal over `owner`; nothing while a transponder
// channel plays, whose guide would be another service's.
void ShowQuickGuide(HWND owner, const GuideContext& guide);

// The event last shown in detail, for the whole run.
SelectedEvent& TheSelectedEvent();

}  // namespace satlyx::viewer
