// The building blocks of every playback restart and the graph events.

#include "viewer/playback/win/playback_win.h"

#include "common/time/timeline.h"
#include "viewer/receiver/power_commands.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"
#include "viewer/shell/win/window_layout_win.h"

namespace satlyx::viewer {

RestartGuard& Restarts()
{
    static RestartGuard guard;
    return guard;
}

void PlaybackRestart::End()
{
    // End can run twice, called early and again by the destructor; the flag keeps one Begin
    // matched by one End, or an outer restart would be counted as finished.
    if (ended_) return;
    ended_ = true;
    RestartGuard::Deferred due = Restarts().End();
    HWND main = Viewer().mainWindow;
    if (!main) return;
    // Posted, not sent, so the handler runs from a later turn of the message loop and not inside
    // this call; the graph event goes ahead of the close.
    if (due.graphEvent) ::PostMessageA(main, kGraphEventMessage, 0, 0);
    if (due.close) ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void StopAndWait()
{
    Playback().StopAndWait();
}

bool RebuildPlaybackGraph(HWND owner)
{
    PlaybackGraph& graph = Playback();
    graph.Release();
    if (!BuildPlaybackGraph(owner)) return false;
    graph.AttachVideoWindow(reinterpret_cast<WindowHandle>(Viewer().mainWindow));
    return true;
}

void StartSwitchedPlayback(HWND owner, bool keepGraph)
{
    PlaybackGraph& graph = Playback();
    if (keepGraph) {
        timeline::Mark("graph kept");
        if (graph.RunKept()) {
            timeline::Mark("run returned");
            return;
        }
    }
    RebuildPlaybackGraph(owner);
    timeline::Mark("graph rebuilt");
    graph.Run();
    timeline::Mark("run returned");
}

void HandOverTransponderPids()
{
    const TransponderPids& pids = CurrentTransponderPids();
    // With no PID set nothing is sent, and the filter stays with the receiver's own service.
    if (!AnyPidSet(pids)) return;
    Playback().SetCaptureParameter(capture_code::kForcedPids, ForcedPidsValue(pids));
}

void RestoreVolume()
{
    ViewerState& viewer = Viewer();
    Playback().RestoreVolume(viewer.muted, viewer.settings.Volume);
}

void RefreshServiceDisplay()
{
    ViewerState& viewer = Viewer();
    if (!ReadStreamInfo(viewer.receiver, viewer.streamInfo)) return;
    // Stored before the layout is refreshed, because PlacementFor copies this flag into the
    // placement of the video window.
    viewer.WideFormat = IsWideFormat(viewer.streamInfo);
    RefreshVideoLayout(viewer.mainWindow);
    ServiceStatusTexts texts = StatusTextsFor(viewer.streamInfo);
    SetStatusBarText(0, texts.service);
    SetStatusBarText(7, texts.videoPid);
    SetStatusBarText(8, texts.audioPid);
}

// The deferral check comes before the restart mark: with the mark set first, the guard would be
// busy with this very call, and the event would be put off and posted again without end.
void OnGraphEvent(HWND mainWindow)
{
    // Handled when the running restart ends.
    if (Restarts().DeferGraphEvent()) return;
    // Resuming starts the graph again, which pumps messages like any restart.
    PlaybackRestart restart;
    PlaybackGraph& graph = Playback();
    graph.HandleGraphEvents([&] { OnPlaybackBroken(mainWindow); });
}

}  // namespace satlyx::viewer
