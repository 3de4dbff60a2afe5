#include "viewer/channels/win/channel_switch_win.h"

#include "viewer/channels/channel_dialog_model.h"
#include "viewer/playback/win/playback_hooks_win.h"
#include "viewer/shell/win/shell_hooks_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr WPARAM kQuickGuideKey = 'Q';

}  // namespace

bool RunChannelSwitch(HWND dialog, const std::string& serviceKey, bool alternativeAudioDecoder)
{
    ViewerState& viewer = Viewer();
    PlaybackRestart restart;
    viewer.transponderPids = {};
    ::ShowWindow(dialog, SW_HIDE);
    OpenSyncDialog();
    StopAndWait();

    std::optional<ReceiverReply> reply =
        viewer.receiver.SendReceiverRequest(RequestKind::SwitchService, serviceKey);
    bool accepted = SwitchAccepted(reply ? std::optional<std::string>(reply->Text()) : std::nullopt);

    viewer.options.AlternativeAudioDecoder = alternativeAudioDecoder;
    RebuildPlaybackGraph(dialog);
    Playback().Run();
    CloseSyncDialog();
    RestoreVolume();
    RefreshServiceDisplay();
    RebuildAudioMenu(dialog);
    restart.End();
    if (viewer.settings.QuickEPG.on) ::SendMessageA(viewer.mainWindow, WM_KEYDOWN, kQuickGuideKey, 0);
    return accepted;
}

}  // namespace satlyx::viewer
