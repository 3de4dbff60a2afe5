#include "viewer/channels/win/channel_switch_win.h"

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
    StopAndWait();

    std::optional<ReceiverReply> reply =
        channels.receiver.SendReceiverRequest(RequestKind::SwitchService, serviceKey);
    bool accepted = SwitchAccepted(reply ? std::optional<std::string>(reply->Text()) : std::nullopt);

    channels.options.AlternativeAudioDecoder = alternativeAudioDecoder;
    RebuildPlaybackGraph(dialog);
    Playback().Run();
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
    OpenSyncDialog();
    CurrentTransponderPids() = {};
    StopAndWait();
    // The reply is not looked at: the graph is rebuilt and started whatever the receiver said.
    SwitchToService(channels.receiver, serviceText);
    RebuildPlaybackGraph(owner);
    Playback().Run();
    CloseSyncDialog();
    RestoreVolume();
    RefreshServiceDisplay();
    RebuildAudioMenu(owner, channels);
    // The quick guide asks the receiver itself, so it opens after the restart.
    restart.End();
    if (channels.settings.QuickEPG.on)
        ::SendMessageA(channels.mainWindow, WM_KEYDOWN, kQuickGuideKey, 0);
}

}  // namespace satlyx::viewer
