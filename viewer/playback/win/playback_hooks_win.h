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
// A transponder channel's PIDs to the capture filter before a start that does not switch the
// receiver; the filter forgets them at every stop, and without them it would stream the
// receiver's own service.
void HandOverTransponderPids();
// The volume for the mute state on the (new) audio renderer.
void RestoreVolume();
// Reads the stream information; when it came, the picture format, the video layout and the
// service texts of the status bar follow it.
void RefreshServiceDisplay();
// The favourite switch of the F keys: the whole restart with the service text.
void SwitchToFavourite(HWND owner, const std::string& serviceText);
// WM_GRAPHEVENT: every queued event fetched and freed; a broken stream asks whether to resume.
void OnGraphEvent(HWND mainWindow);
// Key 'C': the grabber's last frame as a bitmap file in the working folder, with the asterisk
// sound as the only confirmation.
void TakeSnapshot(HWND mainWindow);

}  // namespace satlyx::viewer
