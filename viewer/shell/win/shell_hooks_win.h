#pragma once
// Entry points by which the startup, close and exit sequences, the commands and the dialogs
// reach each other's parts of the viewer: playback, layout, status bar, commands, settings, the
// selection menus and the small dialogs. Each part defines its own.

#include <windows.h>

#include <string>

namespace satlyx::viewer {

// Playback graph: build it with `messageOwner` as owner of its messages, showing the startup
// steps 502, 503, 505, 504 and 506; false after it has shown its own failure message.
bool BuildPlaybackGraph(HWND messageOwner);
// IMediaControl::Run; its result is not used.
void StartPlayback();
// The close steps: stop the graph and wait, hide and detach the video window, release every
// interface and filter, shut COM down.
void ReleasePlaybackGraph();

// Main window creation (status bar, context menu, saved size and position).
void OnMainWindowCreate(HWND window);
// Re-places the video picture for the current size and 16:9 flag.
void RefreshVideoLayout(HWND window);
// Status bar part texts.
void SetStatusBarText(int part, const std::string& text);
// The audio selection menu (context menu position 10), rebuilt from the receiver with `owner`
// for its messages, after a start or a switch.
void RebuildAudioMenu(HWND owner);
// The sub-service menu (position 11), rebuilt from the receiver as it is about to open.
void RebuildSubServiceMenu();
// Context menu commands 50001-50005 (audio tracks) and 60001-60020 (sub-services).
void OnAudioCommand(HWND owner, int command);
void OnSubServiceCommand(HWND owner, int command);
// Keys 'T', 'Q' and 'W': the transponder channels, the quick guide and the reminder.
void ShowTransponderDialog(HWND owner);
void ShowQuickGuide(HWND owner);
void ShowReminderDialog(HWND owner);
// Mute toggle (the middle mouse button).
void ToggleMute(HWND window);
// Keys of the main window; false when the key is not handled.
bool HandleMainWindowKey(HWND window, WPARAM key);
// The settings dialog, modal over `owner`.
void ShowSettingsDialog(HWND owner);
// The favourite's entry of the main window's context menu, after the channel dialog stored it.
void SetFavouriteMenuEntry(int menuId, const std::string& text);

// Places the video window by the placement rule for a main window kept at `width` x `height`;
// nothing while there is no video window or the viewer is closing.
void PlaceVideoWindow(int width, int height, bool countStatusBar);
// The capture filter's GetParameter for a numeric code; false without a graph or when the filter
// answers with an error, and then the outputs keep what they held.
bool GetCaptureParameter(int code, long long& first, long long& second);
// The audio renderer's volume in hundredths of a decibel (-10000 silent); false without a graph.
bool SetPlaybackVolume(long volume);

// The skin every viewer dialog applies: button regions for the dialog id, the bitmap buttons on
// WM_DRAWITEM, centring over the owner, and the skin's share of a dialog procedure's messages
// (true with `result` set when the skin handled the message).
void ApplyButtonRegions(int dialogId, HWND dialog);
void DrawBitmapButton(const DRAWITEMSTRUCT& item);
void CenterOverOwner(HWND dialog, HWND owner);
bool HandleDialogSkinMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                             INT_PTR& result);
// The modeless synchronisation window shown while playback restarts: opened (centred over the
// main window, animation looping) and closed again; closing twice is harmless.
void OpenSyncDialog();
void CloseSyncDialog();

}  // namespace satlyx::viewer
