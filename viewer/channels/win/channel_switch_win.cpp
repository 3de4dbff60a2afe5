#include "viewer/channels/win/channel_switch_win.h"

#include "common/time/timeline.h"
#include "viewer/channels/channel_dialog_model.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/receiver/power_commands.h"
#include "viewer/shell/win/sync_dialog_win.h"

namespace satlyx::viewer {

namespace {

constexpr WPARAM kQuickGuideKey = 'Q';

}  // namespace

bool RunChannelSwitch(HWND dialog, const ChannelsContext& channels, const std::string& serviceKey,
                      bool alternativeAudioDecoder)
{
    PlaybackRestart restart;
    CurrentTransponderPids() = {};
    ::ShowWindow(dialog, SW_HIDE);
    OpenSyncDialog();
    // The check box's decoder is the one the graph is to have: asked before the stop.
    channels.options.AlternativeAudioDecoder = alternativeAudioDecoder;
    const bool keepGraph = CanKeepPlaybackGraph();
    StopAndWait();

    std::optional<ReceiverReply> reply =
        channels.receiver.SendReceiverRequest(RequestKind::SwitchService, serviceKey);
    bool accepted = SwitchAccepted(reply ? std::optional<std::string>(reply->Text()) : std::nullopt);

    StartSwitchedPlayback(dialog, keepGraph);
    CloseSyncDialog();
    RestoreVolume();
    RefreshServiceDisplay();
    RebuildAudioMenu(dialog, channels);
    restart.End();
    if (channels.settings.QuickEPG.on)
        ::SendMessageA(channels.mainWindow, WM_KEYDOWN, kQuickGuideKey, 0);
    return accepted;
}

void SwitchToFavourite(HWND owner, const ChannelsContext& channels, const std::string& serviceText)
{
    PlaybackRestart restart;
    timeline::Mark("switch begun");
    OpenSyncDialog();
    CurrentTransponderPids() = {};
    const bool keepGraph = CanKeepPlaybackGraph();
    StopAndWait();
    timeline::Mark("stop done");
    // The reply is not looked at: the graph is started whatever the receiver said.
    SwitchToService(channels.receiver, serviceText);
    timeline::Mark("zap answered");
    StartSwitchedPlayback(owner, keepGraph);
    CloseSyncDialog();
    timeline::Mark("sync dialog closed");
    RestoreVolume();
    timeline::Mark("volume restored");
    RefreshServiceDisplay();
    timeline::Mark("service display refreshed");
    RebuildAudioMenu(owner, channels);
    timeline::Mark("audio menu rebuilt");
    // The quick guide asks the receiver itself, so it opens after the restart.
    restart.End();
    if (channels.settings.QuickEPG.on)
        ::SendMessageA(channels.mainWindow, WM_KEYDOWN, kQuickGuideKey, 0);
}

}  // namespace satlyx::viewer
