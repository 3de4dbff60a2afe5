#include "viewer/shell/win/status_bar_win.h"

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "viewer/shell/skin/skin_rules.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/shell_hooks_win.h"
#include "viewer/shell/win/viewer_state_win.h"
#include "viewer/shell/win/volume_dialog_win.h"

namespace satlyx::viewer {

namespace {

constexpr UINT kStatusBarId = 1;
constexpr int kBitratesParameter = 14;
constexpr int kSyncStateParameter = 12;
constexpr int kMessageVideoMaximum = 17;
constexpr int kMessageAudioMaximum = 18;
constexpr UINT kStyleYesNoDefaultNo = 0x104;

constexpr UINT WM_SHOWCHANNELMENU = 0x8002;
constexpr UINT WM_SHOWVIDEOMENU = 0x8003;
constexpr UINT WM_SHOWAUDIOMENU = 0x8004;

BitrateMeter g_meter;

void PostKey(HWND window, WPARAM key)
{
    ::PostMessageA(window, WM_KEYDOWN, key, 0);
}

void AskToResetMaxima(HWND mainWindow, int messageId, int64_t maximum)
{
    int answer = ShowMessageWithArg(mainWindow, messageId, kMessageCaption, kStyleYesNoDefaultNo,
                                    MessageArgument(MaximumInKbit(maximum)));
    if (answer == kAnswerYes) ResetMaxima(g_meter);
}

}  // namespace

int CreateStatusBar(HWND mainWindow)
{
    ViewerState& viewer = Viewer();
    HWND bar = ::CreateStatusWindowA(WS_CHILD, "StatusBar", mainWindow, kStatusBarId);
    viewer.statusBar = bar;
    if (!bar) return 0;
    ::SendMessageA(bar, SB_SETPARTS, kStatusBarPartCount,
                   reinterpret_cast<LPARAM>(kStatusBarPartEdges.data()));
    auto texts = InitialStatusTexts(viewer.settings.DeInterlacer.on, viewer.WideFormat);
    for (int part = 0; part < kStatusBarPartCount; ++part) {
        SetStatusBarText(part, texts[static_cast<size_t>(part)]);
    }
    RECT r;
    ::GetWindowRect(bar, &r);
    return r.bottom - r.top;
}

void SetStatusBarText(int part, const std::string& text)
{
    if (HWND bar = Viewer().statusBar) {
        ::SendMessageA(bar, SB_SETTEXTA, static_cast<WPARAM>(part),
                       reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void ShowVolumeInStatusBar(int32_t volume)
{
    if (auto text = VolumeBarText(volume)) SetStatusBarText(kPartVolume, *text);
}

void ShowMutedInStatusBar()
{
    SetStatusBarText(kPartVolume, std::string(kMutedVolumeText));
}

void OnStatusTimer()
{
    std::optional<BitrateReading> bitrates;
    std::optional<int64_t> resyncs;
    long long audio = 0;
    long long video = 0;
    if (GetCaptureParameter(kBitratesParameter, audio, video))
        bitrates = BitrateReading{audio, video};
    long long count = 0;
    long long syncStatus = 0;
    if (GetCaptureParameter(kSyncStateParameter, count, syncStatus)) resyncs = count;
    auto texts = MeterTickWith(g_meter, bitrates, resyncs);
    if (!texts) return;
    SetStatusBarText(kPartAspect, std::string(AspectText(Viewer().WideFormat)));
    SetStatusBarText(kPartResync, texts->resync);
    SetStatusBarText(kPartVideoBitrate, texts->video);
    SetStatusBarText(kPartAudioBitrate, texts->audio);
}

void OnStatusBarClick(HWND mainWindow, UINT buttonMessage, POINT clientPoint)
{
    ViewerState& viewer = Viewer();
    if (!viewer.statusBar ||
        ::RealChildWindowFromPoint(mainWindow, clientPoint) != viewer.statusBar) {
        return;
    }
    StatusClickButton button = buttonMessage == WM_LBUTTONDOWN   ? StatusClickButton::Left
                               : buttonMessage == WM_RBUTTONDOWN ? StatusClickButton::Right
                                                                 : StatusClickButton::Middle;
    LPARAM position = MAKELPARAM(clientPoint.x, clientPoint.y);
    switch (StatusBarClickAction(button, clientPoint.x, viewer.layout.metrics.frameWidth)) {
        case StatusClickAction::ChannelMenu:
            ::PostMessageA(mainWindow, WM_SHOWCHANNELMENU, 0, 0);
            break;
        case StatusClickAction::VolumeDialog: {
            POINT cursor;
            ::GetCursorPos(&cursor);
            ShowVolumeDialog(mainWindow, PackClickPoint(cursor.x, cursor.y));
            break;
        }
        case StatusClickAction::ToggleDeinterlacer:
            PostKey(mainWindow, 'D');
            break;
        case StatusClickAction::ToggleWideFormat:
            PostKey(mainWindow, VK_TAB);
            break;
        case StatusClickAction::Resynchronise:
            PostKey(mainWindow, 'R');
            break;
        case StatusClickAction::VideoMaximum:
            AskToResetMaxima(mainWindow, kMessageVideoMaximum, g_meter.maximumVideo);
            break;
        case StatusClickAction::AudioMaximum:
            AskToResetMaxima(mainWindow, kMessageAudioMaximum, g_meter.maximumAudio);
            break;
        case StatusClickAction::VideoMenu:
            ::PostMessageA(mainWindow, WM_SHOWVIDEOMENU, 0, 0);
            break;
        case StatusClickAction::AudioMenu:
            ::PostMessageA(mainWindow, WM_SHOWAUDIOMENU, 0, 0);
            break;
        case StatusClickAction::DragWindow:
            ::PostMessageA(mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, position);
            break;
        case StatusClickAction::QuickGuide:
            PostKey(mainWindow, 'Q');
            break;
        case StatusClickAction::ContextMenu:
            ::PostMessageA(mainWindow, WM_RBUTTONDOWN, MK_RBUTTON, position);
            break;
        case StatusClickAction::ToggleMute:
            ::PostMessageA(mainWindow, WM_MBUTTONDOWN, MK_MBUTTON, position);
            break;
    }
}

}  // namespace satlyx::viewer
