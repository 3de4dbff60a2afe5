#include "viewer/app/win/startup_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include "common/net/socket.h"
#include "common/time/timeline.h"
#include "viewer/app/startup_rules.h"
#include "viewer/app/win/main_window_win.h"
#include "viewer/app/win/part_contexts_win.h"
#include "viewer/app/win/settings_dialog_win.h"
#include "viewer/app/win/system_power_win.h"
#include "viewer/app/win/timeshift_commands_win.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/progress_dialog_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"
#include "viewer/shell/win/window_layout_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kExitFailure = -1;

// String-table ids of this sequence.
constexpr int kMessageAlreadyRunning = 1;
constexpr int kMessageNetworkFailed = 2;
constexpr int kMessageRegisterClassFailed = 3;
constexpr int kMessageCreateWindowFailed = 4;
constexpr int kMessageUsage = 6;
constexpr int kMessageReceiverUnreachable = 7;
constexpr int kMessageSettingsDeleted = 8;
constexpr int kMessageSettingsNotDeleted = 9;
constexpr int kStepReadSettings = 500;
constexpr int kStepCreateWindow = 501;
constexpr int kStepStartPlayback = 508;

// List views, date-and-time pickers and IP-address controls.
constexpr DWORD kCommonControlClasses = 0x901;

ViewerState& g = Viewer();

// The optional "vistrel.dll" holds only resources: it is mapped as data from the program's own
// folder, so that no file of that name in the working folder or on the search path can run code.
HMODULE LoadResourceLibrary()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring library(path, length);
    const size_t folderEnd = library.find_last_of(L"\\/");
    if (folderEnd == std::wstring::npos) return nullptr;
    library.replace(folderEnd + 1, std::wstring::npos, L"vistrel.dll");
    return ::LoadLibraryExW(library.c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

void LoadResourceModule(HINSTANCE programInstance)
{
    g.programInstance = programInstance;
    // Never unloaded: its texts, dialogs and menus are used until the process ends.
    HMODULE library = LoadResourceLibrary();
    g.ResourceModule = library ? library : programInstance;
}

int DeleteSettings()
{
    bool deleted = g.settingsStore.DeleteKey();
    ShowMessage(nullptr, deleted ? kMessageSettingsDeleted : kMessageSettingsNotDeleted,
                kMessageCaption, deleted ? kStyleInformation : kStyleWarning);
    return 0;
}

// The service the receiver shows: the picture format, the status bar and the audio menu.
void ShowReceiversService(HWND progress)
{
    if (ReadStreamInfo(g.receiver, g.streamInfo)) {
        g.WideFormat = IsWideFormat(g.streamInfo);
        RefreshVideoLayout(g.mainWindow);
        ServiceStatusTexts texts = StatusTextsFor(g.streamInfo);
        SetStatusBarText(0, texts.service);
        SetStatusBarText(7, texts.videoPid);
        SetStatusBarText(8, texts.audioPid);
    }
    RebuildAudioMenu(progress, ChannelsContextOf(g));
}

void WakeReceiverAndReadStreamInfo(HWND progress)
{
    g.WakeUpResult = SendPowerCommand(g.receiver, RequestKind::Wakeup, ShowStartupStep);
    if (g.WakeUpResult == PowerResult::NoAnswer) {
        ShowMessage(progress, kMessageReceiverUnreachable, kMessageCaption, kStyleWarning);
        return;
    }
    ShowReceiversService(progress);
}

// The settings dialog instead of playback (first run, or no answer from the receiver). Once
// confirmed, the graph plays when it is complete and still stopped: a new address or port has
// started it already.
void AskForSettings(HWND progress)
{
    if (!ShowSettingsDialog(progress)) return;
    PlaybackGraph& graph = Playback();
    if (!graph.Complete() || graph.State() != PlaybackState::Stopped) return;
    ShowReceiversService(progress);
    StartPlayback();
}

void ApplyStartupPriority()
{
    switch (StartupPriority(g.settings.Priority)) {
        case PriorityChange::High:
            ::SetPriorityClass(::GetCurrentProcess(), HIGH_PRIORITY_CLASS);
            break;
        case PriorityChange::Realtime:
            ::SetPriorityClass(::GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
            break;
        case PriorityChange::Unchanged:
            break;
    }
}

void RunMessageLoop()
{
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

}  // namespace

ViewerState& Viewer()
{
    static ViewerState state;
    return state;
}

int RunVistrel(HINSTANCE programInstance, const char* commandLine)
{
    UseShellState(Viewer());
    LoadResourceModule(programInstance);
    CommandLine parsed = ParseCommandLine(commandLine ? commandLine : "");
    if (parsed.action == CommandLineAction::ShowUsage) {
        ShowMessage(nullptr, kMessageUsage, kMessageCaption, kStyleInformation);
        return 0;
    }
    if (parsed.action == CommandLineAction::DeleteSettings) return DeleteSettings();
    g.options = parsed.options;

    HWND progress = CreateStartupProgressDialog(programInstance);
    g.startupProgressDialog = progress;

    if (::FindWindowA(kMainWindowClass, kMainWindowTitle)) {
        ShowMessage(progress, kMessageAlreadyRunning, kMessageCaption, kStyleError);
        return kExitFailure;
    }
    if (!net::StartSocketLibrary(1, 0)) {
        ShowMessage(progress, kMessageNetworkFailed, kMessageCaption, kStyleError);
        return kExitFailure;
    }

    ShowStartupStep(kStepReadSettings);
    // The default folder is the user's: found before a first run writes it, and again for a
    // stored empty one.
    FillDefaultRecordingFolder();
    g.settingsExisted = g.persistence.LoadOrCreate(g.settings);
    FillDefaultRecordingFolder();

    ShowStartupStep(kStepCreateWindow);
    INITCOMMONCONTROLSEX controls{sizeof controls, kCommonControlClasses};
    ::InitCommonControlsEx(&controls);
    if (!RegisterMainWindowClass(programInstance)) {
        ShowMessage(progress, kMessageRegisterClassFailed, "Vistrel", kStyleError);
        return kExitFailure;
    }
    g.mainWindow = CreateMainWindow(programInstance, g.settings.AlwaysOnTop.on);
    if (!g.mainWindow) {
        ShowMessage(progress, kMessageCreateWindowFailed, kMainWindowClass, kStyleError);
        return kExitFailure;
    }

    if (!BuildPlaybackGraph(progress)) return kExitFailure;
    timeline::Mark("graph built");

    SavedPowerState savedPower = SwitchOffScreenSaverAndLowPower();

    if (g.settingsExisted) WakeReceiverAndReadStreamInfo(progress);

    ShowStartupStep(kStepStartPlayback);
    if (g.settingsExisted && g.WakeUpResult != PowerResult::NoAnswer) {
        StartPlayback();
    } else {
        OpenHelpFile(nullptr);  // its result is not looked at here
        AskForSettings(progress);
    }

    ::DestroyWindow(progress);
    g.startupProgressDialog = nullptr;
    ::ShowWindow(g.mainWindow, SW_SHOWNORMAL);

    ApplyStartupPriority();
    // The viewer starts muted; this one toggle unmutes it at the saved volume.
    ::SendMessageA(g.mainWindow, WM_MBUTTONDOWN, 0, 0);
    if (g.settings.QuickEPG.on) ::SendMessageA(g.mainWindow, WM_KEYDOWN, 'Q', 0);

    RunMessageLoop();

    g.persistence.SaveAtExit(g.settings);
    RestoreScreenSaverAndLowPower(savedPower);
    if (g.WakeUpResult == PowerResult::Woken) {
        SendPowerCommand(g.receiver, RequestKind::Standby, ShowStartupStep);
    }
    net::StopSocketLibrary();
    return 0;
}

}  // namespace satlyx::viewer
