#include "viewer/app/win/commands_win.h"

#include "viewer/app/key_table.h"
#include "viewer/app/volume_step.h"
#include "viewer/app/win/context_menu_win.h"
#include "viewer/app/win/playback_commands_win.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/channels/win/transponder_dialog_win.h"
#include "viewer/guide/win/guide_dialogs_win.h"
#include "viewer/guide/win/reminder_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"
#include "viewer/shell/win/window_layout_win.h"

namespace satlyx::viewer {

namespace {

void ToggleDeinterlacer()
{
    ViewerState& viewer = Viewer();
    const bool on = !viewer.settings.DeInterlacer.on;
    Playback().SetDeinterlacing(on);
    SetStatusBarText(kPartDeinterlacer, std::string(DeinterlacerText(on)));
    viewer.settings.DeInterlacer.Set(on);
    viewer.persistence.Write(viewer.settings, "DeInterlacer");
}

void OpenQuickGuide(HWND window)
{
    const TransponderPids& pids = CurrentTransponderPids();
    // A transponder channel plays without the receiver's switch: its guide would be another's.
    if (pids.video != 0 && pids.audio != 0) return;
    ShowQuickGuide(window);
}

void RunKeyAction(HWND window, const KeyAction& action)
{
    switch (action.command) {
        case KeyCommand::ToggleWideFormat:
            ToggleWideFormat(window);
            break;
        case KeyCommand::ToggleFullScreen:
        case KeyCommand::LeaveFullScreen:
            ToggleFullScreenMode(window);
            break;
        case KeyCommand::TogglePause:
            TogglePlayback();
            break;
        case KeyCommand::VolumeDown:
            StepVolume(window, kStepDownDelta);
            break;
        case KeyCommand::VolumeUp:
            StepVolume(window, kStepUpDelta);
            break;
        case KeyCommand::AlternativeAudioDecoder:
            RestartWithOtherAudioDecoder(window);
            break;
        case KeyCommand::Snapshot:
            TakeSnapshot(window);
            break;
        case KeyCommand::ToggleDeinterlacer:
            ToggleDeinterlacer();
            break;
        case KeyCommand::ToggleMute:
            ToggleMute(window);
            break;
        case KeyCommand::QuickGuide:
            OpenQuickGuide(window);
            break;
        case KeyCommand::Resynchronise:
            Resynchronise();
            break;
        case KeyCommand::Favourite:
            SwitchToFavouriteKey(window, action.argument);
            break;
        case KeyCommand::Close:
            ::SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case KeyCommand::MenuCommand:
            ::SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(action.argument), 0);
            break;
        case KeyCommand::StatusBar:
            ::SendMessageA(window, WM_COMMAND,
                           Viewer().settings.StatusBar.on ? IDM_STATUS_BAR_OFF : IDM_STATUS_BAR_ON,
                           0);
            break;
        case KeyCommand::Reminder:
            ShowReminderDialog(window);
            break;
    }
}

// The commands of this file; false leaves the id to the window's own commands.
bool RunMenuCommand(HWND window, int command)
{
    if (int favourite = FavouriteOfMenuCommand(command)) {
        ::PostMessageA(window, WM_KEYDOWN, static_cast<WPARAM>(VK_F1 + favourite - 1), 0);
        return true;
    }
    if (command >= IDM_AUDIO_FIRST) {
        OnTrackCommand(window, command);
        return true;
    }
    switch (command) {
        case IDM_EXIT:
            ::PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case IDM_TRANSPONDER_CHANNELS:
            ShowTransponderDialog(window);
            return true;
        case IDM_RECEIVER_SHUTDOWN:
        case IDM_RECEIVER_REBOOT:
        case IDM_RECEIVER_STANDBY:
            OnPowerCommand(window, command);
            return true;
        default:
            return false;
    }
}

bool Busy()
{
    return Restarts().Busy();
}

}  // namespace

void ToggleMute(HWND)
{
    ViewerState& viewer = Viewer();
    viewer.Muted = !viewer.Muted;
    if (viewer.Muted) {
        SetPlaybackVolume(kSilentVolume);
        ShowMutedInStatusBar();
    } else {
        SetPlaybackVolume(viewer.settings.Volume);
        ShowVolumeInStatusBar(viewer.settings.Volume);
    }
}

void StepVolume(HWND window, int wheelDelta)
{
    ViewerState& viewer = Viewer();
    if (viewer.Muted) ToggleMute(window);
    if (auto current = Playback().Volume()) viewer.settings.Volume = static_cast<int32_t>(*current);
    viewer.settings.Volume = VolumeAfterStep(viewer.settings.Volume, wheelDelta);
    SetPlaybackVolume(viewer.settings.Volume);
    ShowVolumeInStatusBar(viewer.settings.Volume);
}

bool HandleMainWindowKey(HWND window, WPARAM key)
{
    std::optional<KeyAction> action = CommandForKey(static_cast<int>(key), IsFullScreen());
    if (!action) return false;
    if (Busy() && KeyCommandNeedsIdlePlayback(*action)) return true;
    RunKeyAction(window, *action);
    return true;
}

bool HandleCommandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result)
{
    result = 0;
    switch (message) {
        case WM_KEYDOWN:
            return HandleMainWindowKey(window, wParam);
        case WM_SYSKEYDOWN:
            // F10 is a system key; it selects favourite 10 as well. The default processing
            // still gets every system key (Alt+F4 becomes SC_CLOSE).
            if (wParam == VK_F10) ::PostMessageA(window, WM_KEYDOWN, wParam, lParam);
            return false;
        case WM_COMMAND: {
            const int command = LOWORD(wParam);
            if (Busy() && MenuCommandNeedsIdlePlayback(command)) return true;
            return RunMenuCommand(window, command);
        }
        case WM_SYSCOMMAND:
            // Closing releases the graph: not in the middle of a restart.
            return (wParam & 0xFFF0) == SC_CLOSE && Restarts().DeferClose();
        case WM_CLOSE:
            return Restarts().DeferClose();
        case WM_RBUTTONDOWN:
            if (!Busy() && !IsFullScreen()) PopUpContextMenu(window);
            return true;
        case WM_MBUTTONDOWN:
            ToggleMute(window);
            return true;
        case WM_MOUSEWHEEL:
            StepVolume(window, static_cast<short>(HIWORD(wParam)));
            return true;
        case WM_SHOWCHANNELMENU:
            if (!Busy()) PopUpContextSubmenu(window, kChannelMenuPosition);
            return true;
        case WM_SHOWVIDEOMENU:
            // The submenu is rebuilt as it opens (WM_INITMENUPOPUP).
            if (!Busy()) PopUpContextSubmenu(window, kVideoMenuPosition);
            return true;
        case WM_SHOWAUDIOMENU:
            if (!Busy()) PopUpContextSubmenu(window, kAudioMenuPosition);
            return true;
        case WM_INITMENUPOPUP:
            // Only the menu that opens: the audio menu keeps the track the user chose.
            if (IsVideoSelectionMenu(reinterpret_cast<HMENU>(wParam))) {
                RebuildSubServiceMenu();
                return true;
            }
            return false;
        case WM_MEASUREITEM:
            if (!OnMeasureMenuItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return false;
            result = TRUE;
            return true;
        case WM_DRAWITEM:
            if (!OnDrawMenuItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return false;
            result = TRUE;
            return true;
        default:
            return false;
    }
}

}  // namespace satlyx::viewer
