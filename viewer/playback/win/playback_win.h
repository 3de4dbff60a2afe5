#pragma once
// The viewer's one playback graph and the restart blocks that commands, dialogs and graph events
// put together: stop, rebuild, start again, restore the volume and refresh what is shown.

#include <windows.h>

#include <string>

#include "viewer/playback/playback_graph.h"
#include "viewer/playback/restart_guard.h"

namespace satlyx::viewer {

// The graph, held for the whole run.
PlaybackGraph& Playback();

// A transponder channel's identifiers, handed to the capture filter on restarts; every switch to
// another service clears them.
TransponderPids& CurrentTransponderPids();

// Builds the graph with `messageOwner` as owner of its messages, showing the startup steps 502,
// 503, 505, 504 and 506; false after it has shown its own failure message.
bool BuildPlaybackGraph(HWND messageOwner);
// Asked before a switch to another service stops the graph: whether the graph stays (the same
// filters would be built, and it is healthy) and is only started again for the new service.
bool CanKeepPlaybackGraph();
// IMediaControl::Run as a restart of its own (graph events wait for its end); its result is not
// used.
void StartPlayback();
// The close steps: stop the graph and wait, hide and detach the video window, release every
// interface and filter, shut COM down.
void ReleasePlaybackGraph();
// Places the video window by the placement rule for a main window kept at `width` x `height`;
// nothing while there is no video window or the viewer is closing.
void PlaceVideoWindow(int width, int height, bool countStatusBar);
// The capture filter's GetParameter for a numeric code; false without a graph or when the filter
// answers with an error, and then the outputs keep what they held.
bool GetCaptureParameter(int code, long long& first, long long& second);
// The audio renderer's volume in hundredths of a decibel (-10000 silent); false without a graph.
bool SetPlaybackVolume(long volume);

// Whether a playback restart runs, and what waits for its end.
RestartGuard& Restarts();

// Marks a restart for as long as it lives. When the outermost one ends, a graph event or a close
// request that came in the meantime is posted to the main window again.
class PlaybackRestart {
   public:
    PlaybackRestart() { Restarts().Begin(); }
    ~PlaybackRestart() { End(); }
    PlaybackRestart(const PlaybackRestart&) = delete;
    PlaybackRestart& operator=(const PlaybackRestart&) = delete;
    // Ends it early (before steps that may open dialogs of their own).
    void End();

   private:
    bool ended_ = false;
};

// Stop, then wait up to 5000 ms for the state change.
void StopAndWait();
// Tears the graph down and builds it again with `owner` for its messages, then attaches the
// video window to the main window again. False when the build failed: playback then stays
// stopped until the next rebuild.
bool RebuildPlaybackGraph(HWND owner);
// After a switch's stop and the receiver's switch: starts the kept graph when `keepGraph` and it
// can, else (or when that start fails) rebuilds it with `owner` for its messages and starts it.
void StartSwitchedPlayback(HWND owner, bool keepGraph);
// A transponder channel's PIDs to the capture filter before a start that does not switch the
// receiver; the filter forgets them at every stop, and without them it would stream the
// receiver's own service.
void HandOverTransponderPids();
// The volume for the mute state on the (new) audio renderer.
void RestoreVolume();
// Reads the stream information; when it came, the picture format, the video layout and the
// service texts of the status bar follow it.
void RefreshServiceDisplay();
// WM_GRAPHEVENT: every queued event fetched and freed; a broken stream stops the graph and
// starts the quiet restarts.
void OnGraphEvent(HWND mainWindow);
// The graph stopped because the stream broke: stop it and start it again quietly from timer 1.
void OnPlaybackBroken(HWND mainWindow);
// Timer 1: one look at the capture filter; starts the graph again while the receiver is away,
// shows the waiting text, and after a minute asks message 5.
void OnQuietRetryTick(HWND mainWindow);
// Key 'C': the grabber's last frame as a bitmap file in the working folder, with the asterisk
// sound as the only confirmation.
void TakeSnapshot(HWND mainWindow);

}  // namespace satlyx::viewer
