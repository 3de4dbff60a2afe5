/*
 * Carries out the viewer's key and menu commands on the playback graph. Where a command restarts
 * the stream, the order is fixed: a PlaybackRestart object, StopAndWait, a graph rebuild if there
 * is one, the transponder identifiers, then Run. Favourite and track changes go to the channel
 * code with a context built at the call.
 */
#include "viewer/app/win/playback_commands_win.h"

#include "viewer/app/win/part_contexts_win.h"
#include "viewer/channels/win/channel_switch_win.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/receiver/power_commands.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/sync_dialog_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kMessageShutdownQuestion = 13;
constexpr int kMessageRebootQuestion = 14;
constexpr int kMessageFavouriteUnassigned = 21;

}  // namespace

void SwitchToFavouriteKey(HWND window, int position)
{
    ViewerState& viewer = Viewer();
    if (!IsFavoriteAssigned(viewer.settings, position)) {
        ShowMessageWithArg(window, kMessageFavouriteUnassigned, kMessageCaption,
                           kStyleInformation, MessageArgument(position));
        return;
    }
    // Positions count from 1 and the stored array from 0, so F12 passes 12 and reads element 11.
    // The assigned check has to come before this read.
    std::string service(TextOf(viewer.settings.FavoriteData[static_cast<size_t>(position - 1)]));
    SwitchToFavourite(window, ChannelsContextOf(viewer), service);
}

void RestartWithOtherAudioDecoder(HWND window)
{
    ViewerState& viewer = Viewer();
    PlaybackRestart restart;
    // Flipped before the rebuild so that the new graph is built with the new choice. Only the
    // running options change; nothing here writes the settings.
    viewer.options.AlternativeAudioDecoder = !viewer.options.AlternativeAudioDecoder;
    OpenSyncDialog();
    StopAndWait();
    RebuildPlaybackGraph(window);
    HandOverTransponderPids();
    Playback().Run();
    // The rebuilt graph needs the volume applied again. Resynchronise keeps its graph and has no
    // such step.
    RestoreVolume();
    CloseSyncDialog();
}

void Resynchronise()
{
    PlaybackRestart restart;
    OpenSyncDialog();
    StopAndWait();
    HandOverTransponderPids();
    Playback().Run();
    CloseSyncDialog();
}

void TogglePlayback()
{
    PlaybackGraph& graph = Playback();
    PlaybackRestart restart;
    // A graph stopped after a broken stream starts again rather than pausing.
    if (graph.State() == PlaybackState::Running) {
        graph.Pause();
    } else {
        // From Stopped the filter starts afresh; from Paused it keeps its stream.
        if (graph.State() == PlaybackState::Stopped) HandOverTransponderPids();
        graph.Run();
    }
}

void OnPowerCommand(HWND window, int command)
{
    // Standby is the default for a command that is neither shutdown nor reboot, and it asks no
    // question.
    RequestKind kind = RequestKind::Standby;
    if (command == IDM_RECEIVER_SHUTDOWN || command == IDM_RECEIVER_REBOOT) {
        const bool shutdown = command == IDM_RECEIVER_SHUTDOWN;
        int question = shutdown ? kMessageShutdownQuestion : kMessageRebootQuestion;
        // Asked before anything is stopped, so that any answer but yes leaves playback running.
        if (ShowMessage(window, question, kMessageCaption, kStyleQuestionDefaultNo) != kAnswerYes) {
            return;
        }
        kind = shutdown ? RequestKind::Shutdown : RequestKind::Reboot;
    }
    {
        // The inner block ends the restart object's life before the close message is posted.
        PlaybackRestart restart;
        StopAndWait();
        // A failed request still closes the viewer.
        SendPowerCommand(Viewer().receiver, kind, [](int) {});
    }
    ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void OnTrackCommand(HWND window, int command)
{
    // A command outside both ranges does nothing further. Both ends of each range belong to it.
    PlaybackRestart restart;
    if (command >= IDM_AUDIO_FIRST && command <= IDM_AUDIO_LAST) {
        OnAudioCommand(window, ChannelsContextOf(Viewer()), command);
    } else if (command >= IDM_SUBSERVICE_FIRST && command <= IDM_SUBSERVICE_LAST) {
        OnSubServiceCommand(window, ChannelsContextOf(Viewer()), command);
    }
}

}  // namespace satlyx::viewer
