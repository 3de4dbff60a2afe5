/*
 * Carries out what the user asks of the main window by key, menu or mouse. HandleCommandMessage
 * sees each message except WM_CREATE before the window procedure's own switch; returning true ends
 * the message there with `result` as the answer. Keys and menu ids become a CommandCall, which
 * RunCommand checks against a running restart and passes to its row in kHandlers. The wheel calls
 * StepVolume directly, and the popup cases test Busy themselves. Mute state and settings live in
 * the shared ViewerState.
 */
#include "viewer/app/win/commands_win.h"

#include "viewer/app/command_table.h"
#include "viewer/app/volume_step.h"
#include "viewer/app/win/context_menu_win.h"
#include "viewer/app/win/main_window_win.h"
#include "viewer/app/win/part_contexts_win.h"
#include "viewer/app/win/playback_commands_win.h"
#include "viewer/app/win/settings_dialog_win.h"
#include "viewer/channels/win/channel_dialog_win.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/channels/win/transponder_dialog_win.h"
#include "viewer/guide/win/guide_dialogs_win.h"
#include "viewer/guide/win/reminder_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/about_dialog_win.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"
#include "viewer/shell/win/window_layout_win.h"

namespace satlyx::viewer {

namespace {

// The new state is worked out once from the stored setting, so playback, the status bar text and
// the written setting agree.
void ToggleDeinterlacer()
{
    ViewerState& viewer = Viewer();
    const bool on = !viewer.settings.DeInterlacer.on;
    Playback().SetDeinterlacing(on);
    SetStatusBarText(kPartDeinterlacer, std::string(DeinterlacerText(on)));
    viewer.settings.DeInterlacer.Set(on);
    viewer.persistence.Write(viewer.settings, "DeInterlacer");
}

void OnHelpCommand(HWND window)
{
    constexpr int kMessageHelpNotFound = 10;
    // OpenHelpFile returns false just for a file that was not found, so other failures to open the
    // help show no message here.
    if (!OpenHelpFile(window)) {
        ShowMessage(window, kMessageHelpNotFound, kMessageCaption, kStyleWarning);
    }
}

void OnSettingsCommand(HWND window)
{
    // On the first run the settings open over the startup progress dialog.
    HWND progress = Viewer().startupProgressDialog;
    ShowSettingsDialog(progress ? progress : window);
}

// Declared ahead of the table because the ToggleStatusBar handler calls it, while its definition
// needs the finished table.
void RunCommand(HWND window, const CommandCall& call);

using CommandHandler = void (*)(HWND window, int position);

// One command and the function that runs it. `position` counts from 1 and matters to the
// favourite, audio track and sub-service rows, which subtract 1 to reach an id or key: favourite
// menu entry 3 posts VK_F1 + 2, which is F3. The other handlers ignore it.
struct HandlerRow {
    Command command;
    CommandHandler run;
};

// The handler of each row of the command table, in its order.
constexpr HandlerRow kHandlers[] = {
    {Command::ToggleWideFormat, [](HWND w, int) { ToggleWideFormat(w); }},
    {Command::ToggleFullScreen, [](HWND w, int) { ToggleFullScreenMode(w); }},
    {Command::LeaveFullScreen, [](HWND w, int) { ToggleFullScreenMode(w); }},
    {Command::TogglePause, [](HWND, int) { TogglePlayback(); }},
    {Command::VolumeDown, [](HWND w, int) { StepVolume(w, kStepDownDelta); }},
    {Command::VolumeUp, [](HWND w, int) { StepVolume(w, kStepUpDelta); }},
    {Command::AlternativeAudioDecoder, [](HWND w, int) { RestartWithOtherAudioDecoder(w); }},
    {Command::Snapshot, [](HWND w, int) { TakeSnapshot(w); }},
    {Command::ToggleDeinterlacer, [](HWND, int) { ToggleDeinterlacer(); }},
    {Command::ToggleMute, [](HWND w, int) { ToggleMute(w); }},
    {Command::QuickGuide, [](HWND w, int) { ShowQuickGuide(w, GuideContextOf(Viewer())); }},
    {Command::Resynchronise, [](HWND, int) { Resynchronise(); }},
    {Command::Favourite, [](HWND w, int position) { SwitchToFavouriteKey(w, position); }},
    {Command::Close, [](HWND w, int) { ::SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {Command::SizeSmall, [](HWND w, int) { ApplyWindowSize(w, 1); }},
    {Command::SizeMedium, [](HWND w, int) { ApplyWindowSize(w, 2); }},
    {Command::SizeLarge, [](HWND w, int) { ApplyWindowSize(w, 3); }},
    {Command::ToggleStatusBar,
     [](HWND w, int) {
         // Going back through RunCommand applies the idle rule of the chosen on or off row too,
         // not just that of the toggle.
         RunCommand(
             w, {Viewer().settings.StatusBar.on ? Command::StatusBarOff : Command::StatusBarOn});
     }},
    {Command::Settings, [](HWND w, int) { OnSettingsCommand(w); }},
    {Command::Help, [](HWND w, int) { OnHelpCommand(w); }},
    {Command::About, [](HWND w, int) { ShowAboutDialog(w); }},
    {Command::Channels,
     [](HWND w, int) {
         ShowChannelDialog(w, ChannelsContextOf(Viewer()), SetFavouriteMenuEntry);
     }},
    {Command::ProgrammeGuide,
     [](HWND w, int) { OpenProgrammeGuide(w, GuideContextOf(Viewer())); }},
    {Command::TransponderChannels,
     [](HWND w, int) { ShowTransponderDialog(w, ChannelsContextOf(Viewer())); }},
    {Command::Reminder, [](HWND w, int) { ShowReminderDialog(w, GuideContextOf(Viewer())); }},
    {Command::Exit, [](HWND w, int) { ::PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {Command::StatusBarOn, [](HWND w, int) { ShowStatusBar(w); }},
    {Command::StatusBarOff, [](HWND w, int) { HideStatusBar(w); }},
    {Command::ReceiverShutdown, [](HWND w, int) { OnPowerCommand(w, IDM_RECEIVER_SHUTDOWN); }},
    {Command::ReceiverReboot, [](HWND w, int) { OnPowerCommand(w, IDM_RECEIVER_REBOOT); }},
    {Command::ReceiverStandby, [](HWND w, int) { OnPowerCommand(w, IDM_RECEIVER_STANDBY); }},
    {Command::FavouriteMenuEntry,
     [](HWND w, int position) {
         ::PostMessageA(w, WM_KEYDOWN, static_cast<WPARAM>(VK_F1 + position - 1), 0);
     }},
    {Command::AudioTrack,
     [](HWND w, int position) { OnTrackCommand(w, IDM_AUDIO_FIRST + position - 1); }},
    {Command::SubService,
     [](HWND w, int position) { OnTrackCommand(w, IDM_SUBSERVICE_FIRST + position - 1); }},
};

// Evaluated at compile time. RunCommand uses the command's numeric value as an index into
// kHandlers, so a row out of place would run the wrong handler. The sizes are compared first,
// which keeps the loop inside both tables.
constexpr bool HandlersMatchTheTable()
{
    if (std::size(kHandlers) != kCommandCount) return false;
    for (size_t i = 0; i < kCommandCount; ++i) {
        if (kHandlers[i].command != kCommandTable[i].command) return false;
    }
    return true;
}
static_assert(HandlersMatchTheTable(), "one handler for every row of the command table");

bool Busy()
{
    return Restarts().Busy();
}

void RunCommand(HWND window, const CommandCall& call)
{
    // A command that needs idle playback is dropped here, not queued: the user has to give it
    // again after the restart. Other commands run even while one is under way.
    if (Busy() && RowOf(call.command).idle == kNeedsIdle) return;
    kHandlers[static_cast<size_t>(call.command)].run(window, call.position);
}

}  // namespace

void ToggleMute(HWND)
{
    ViewerState& viewer = Viewer();
    // Muting leaves settings.Volume untouched, which is how unmuting knows the level to return to.
    viewer.muted = !viewer.muted;
    if (viewer.muted) {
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
    // Unmuting comes first because it puts the stored volume back; otherwise the level read next
    // could be kSilentVolume and the step would start from there.
    if (viewer.muted) ToggleMute(window);
    if (auto current = Playback().Volume()) viewer.settings.Volume = static_cast<int32_t>(*current);
    // Just the sign of the delta counts, not its size. From -150 a delta of -120 gives 150, which
    // is capped to 0; from -2600 a delta of 120 gives -2900, which is raised to -2700.
    viewer.settings.Volume = VolumeAfterStep(viewer.settings.Volume, wheelDelta);
    SetPlaybackVolume(viewer.settings.Volume);
    ShowVolumeInStatusBar(viewer.settings.Volume);
}

bool HandleMainWindowKey(HWND window, WPARAM key)
{
    std::optional<CommandCall> call = CommandForKey(static_cast<int>(key), IsFullScreen());
    if (!call) return false;
    // The key counts as handled even if RunCommand drops it, so a key refused during a restart
    // does not reach the default processing.
    RunCommand(window, *call);
    return true;
}

bool HandleCommandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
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
            std::optional<CommandCall> call = CommandForMenuId(LOWORD(wParam));
            if (!call) return false;
            RunCommand(window, *call);
            return true;
        }
        // The system uses the low four bits of wParam itself, so they are masked off before the
        // comparison. When DeferClose returns true the message stops here; otherwise the window
        // procedure goes on to BeginClose.
        case WM_SYSCOMMAND:
            // Closing releases the graph: not in the middle of a restart.
            return (wParam & 0xFFF0) == SC_CLOSE && Restarts().DeferClose();
        case WM_CLOSE:
            return Restarts().DeferClose();
        case WM_RBUTTONDOWN:
            // The click is consumed even when no menu opens, on the full screen or during a
            // restart.
            if (!Busy() && !IsFullScreen()) PopUpContextMenu(window);
            return true;
        case WM_MBUTTONDOWN:
            RunCommand(window, {Command::ToggleMute});
            return true;
        case WM_MOUSEWHEEL:
            // The wheel delta is signed, but HIWORD yields an unsigned value: one notch toward the
            // user, -120, arrives as 65416. Without the cast it would look positive and lower the
            // volume instead of raising it.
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
                RebuildSubServiceMenu(ChannelsContextOf(Viewer()));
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
