// The settings dialog (1): the controls filled from the settings and the capture filter, the port
// checked while it is typed, and the confirm sequence of the dialog's model carried out on the
// filter, the playback, the main window and the registry.

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <string>

#include "viewer/app/win/part_contexts_win.h"
#include "viewer/app/win/settings_dialog_win.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/settings/settings_dialog_model.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/dialog_controls_win.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kMessagePortRange = 101;
constexpr int kMessagePortFixed = 1033;
// Enough for 65535, the highest port number.
constexpr int kPortDigits = 5;
constexpr int kCredentialCharacters = 63;
constexpr int kHighestPriority = 2;

struct SettingsDialogState {
    // The address the capture filter held when the dialog opened.
    std::string filterAddress;
    // Set while the dialog itself rewrites the port box.
    bool settingPort = false;
    // Becomes the result of ShowSettingsDialog. OnConfirm sets it once ConfirmSettings has
    // returned; cancelling leaves it false.
    bool confirmed = false;
};
// One instance serves the dialog procedure and its helpers, which works because the dialog is
// modal. InitSettingsDialog resets it at each opening.
SettingsDialogState g_state;

// `room` counts characters without the terminating null. A port of 5 digits gets a 6-byte buffer,
// and the string is then cut to the length actually copied, so a failed or empty read gives an
// empty string.
std::string ControlText(HWND dialog, int controlId, int room)
{
    std::string text(static_cast<size_t>(room) + 1, '\0');
    int length = ::GetDlgItemTextA(dialog, controlId, text.data(), room + 1);
    text.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return text;
}

void SetAddressControl(HWND dialog, const std::string& address)
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    char end = 0;
    HWND control = ::GetDlgItem(dialog, IDC_SETTINGS_ADDRESS);
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) == 4 && a < 256 &&
        b < 256 && c < 256 && d < 256) {
        ::SendMessageA(control, IPM_SETADDRESS, 0, MAKEIPADDRESS(a, b, c, d));
    } else {
        ::SendMessageA(control, IPM_CLEARADDRESS, 0, 0);
    }
}

void ShowPort(HWND dialog, int32_t port)
{
    // SetDlgItemInt makes the edit box send EN_CHANGE before it returns. The flag makes
    // OnPortChanged ignore that notification, so only the user's typing is checked.
    g_state.settingPort = true;
    ::SetDlgItemInt(dialog, IDC_SETTINGS_PORT, static_cast<UINT>(port), FALSE);
    g_state.settingPort = false;
}

void InitSettingsDialog(HWND dialog)
{
    ViewerState& viewer = Viewer();
    // Reset first, since the address and the port flag below are stored in it.
    g_state = {};
    CenterOverOwner(dialog, viewer.mainWindow);
    ApplyButtonRegions(IDD_SETTINGS, dialog);

    // Kept as it was at opening, because OnConfirm hands it to ConfirmSettings beside the typed
    // address.
    g_state.filterAddress = Playback().GetCaptureText(capture_code::kIPAddress).value_or("");
    SetAddressControl(dialog, g_state.filterAddress);

    // With a filter that cannot take a port, the box is disabled and shows 80 whatever the
    // settings hold. OnConfirm later reads the disabled state and passes it on, so that this 80
    // can be told from a port the user entered.
    if (Playback().WebPortUnsupported()) {
        ::EnableWindow(::GetDlgItem(dialog, IDC_SETTINGS_PORT), FALSE);
        ShowPort(dialog, 80);
        ShowMessage(dialog, kMessagePortFixed, kMessageCaption, kStyleWarning);
    } else {
        // The length limit set next applies to typing only; it would not shorten a number placed
        // here by the program.
        ShowPort(dialog, viewer.settings.WebPort);
        ::SendDlgItemMessageA(dialog, IDC_SETTINGS_PORT, EM_LIMITTEXT, kPortDigits, 0);
    }

    ::SendDlgItemMessageA(dialog, IDC_SETTINGS_USERNAME, EM_LIMITTEXT, kCredentialCharacters, 0);
    ::SendDlgItemMessageA(dialog, IDC_SETTINGS_PASSWORD, EM_LIMITTEXT, kCredentialCharacters, 0);
    ::SetDlgItemTextA(dialog, IDC_SETTINGS_USERNAME,
                      std::string(TextOf(viewer.settings.Username)).c_str());
    ::SetDlgItemTextA(dialog, IDC_SETTINGS_PASSWORD,
                      std::string(TextOf(viewer.settings.Password)).c_str());
    ::CheckDlgButton(dialog, IDC_SETTINGS_ON_TOP, viewer.settings.AlwaysOnTop.on);
    ::CheckDlgButton(dialog, IDC_SETTINGS_SNAP, viewer.settings.SnapDesktop.on);
    ::CheckDlgButton(dialog, IDC_SETTINGS_QUICK_GUIDE, viewer.settings.QuickEPG.on);
    ::CheckDlgButton(dialog, IDC_SETTINGS_DEINTERLACER, viewer.settings.DeInterlacer.on);

    // The slider has the three positions 0, 1 and 2, and its position is the stored priority
    // number itself, which OnConfirm reads back unchanged.
    HWND slider = ::GetDlgItem(dialog, IDC_SETTINGS_PRIORITY);
    ::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, kHighestPriority));
    ::SendMessageA(slider, TBM_SETPOS, TRUE, viewer.settings.Priority);
}

// Runs on each change of the port box and reacts only to an entry CheckPortEntry calls out of
// range. Its other results pass silently here, and the text goes to ConfirmSettings when the
// dialog is confirmed.
void OnPortChanged(HWND dialog)
{
    if (g_state.settingPort) return;
    if (CheckPortEntry(ControlText(dialog, IDC_SETTINGS_PORT, kPortDigits)) !=
        PortEntry::OutOfRange) {
        return;
    }
    ShowMessage(dialog, kMessagePortRange, kMessageCaption, kStyleInformation);
    // Puts the stored port back in place of the rejected one. The whole text is then selected, so
    // the next digit typed replaces it.
    ShowPort(dialog, Viewer().settings.WebPort);
    ::SendDlgItemMessageA(dialog, IDC_SETTINGS_PORT, EM_SETSEL, 0, -1);
}

// The confirm sequence's effects on this viewer.
class ViewerSettingsEffects : public SettingsDialogEffects {
   public:
    explicit ViewerSettingsEffects(HWND dialog) : dialog_(dialog) {}

    // Only tells the filter. The running stream is stopped and started again separately, in
    // RestartStreaming.
    void SetCaptureWebPort(int32_t port) override
    {
        Playback().SetCaptureParameter(capture_code::kWebPort, port);
    }
    void SetCaptureAddress(const std::string& address) override
    {
        Playback().SetCaptureText(capture_code::kIPAddress, address);
    }
    // Stops and runs the existing graph without rebuilding it. The dialog is hidden first, so it
    // does not stand on screen through the wait, and it still exists as a window for the menu
    // rebuild at the end.
    void RestartStreaming() override
    {
        ViewerState& viewer = Viewer();
        ::ShowWindow(dialog_, SW_HIDE);
        // Lives until the end of the method, so it also covers the reading of the stream
        // information and the audio menu.
        PlaybackRestart restart;
        StopAndWait();
        HandOverTransponderPids();
        Playback().Run();
        // The service texts only: the picture format and the video placement stay. A transponder
        // channel keeps its own texts: the receiver's would name the service it is tuned to.
        if (!AnyPidSet(CurrentTransponderPids()) &&
            ReadStreamInfo(viewer.receiver, viewer.streamInfo)) {
            ServiceStatusTexts texts = StatusTextsFor(viewer.streamInfo);
            SetStatusBarText(kPartService, texts.service);
            SetStatusBarText(kPartVideoPid, texts.videoPid);
            SetStatusBarText(kPartAudioPid, texts.audioPid);
        }
        // Done in every case. For a transponder channel the && above stops before ReadStreamInfo,
        // so the stream information keeps its earlier content.
        RebuildAudioMenu(dialog_, ChannelsContextOf(viewer));
    }
    // Changes only the stacking order: the two flags make Windows ignore the zero position and
    // size.
    void ApplyAlwaysOnTop(bool on) override
    {
        ::SetWindowPos(Viewer().mainWindow, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE);
    }
    void ApplyDeinterlacer(bool on) override
    {
        Playback().SetDeinterlacing(on);
        SetStatusBarText(kPartDeinterlacer, std::string(DeinterlacerText(on)));
    }
    // Any value but High and Realtime sets the normal class explicitly, so that stepping down from
    // a higher priority takes effect at once. The startup code, in contrast, can leave the class
    // unchanged.
    void ApplyPriority(ProcessPriority priority) override
    {
        DWORD priorityClass = priority == ProcessPriority::High       ? HIGH_PRIORITY_CLASS
                              : priority == ProcessPriority::Realtime ? REALTIME_PRIORITY_CLASS
                                                                      : NORMAL_PRIORITY_CLASS;
        ::SetPriorityClass(::GetCurrentProcess(), priorityClass);
    }
    // Hands over the live settings object, so the new values must already be in it when this is
    // called.
    void WriteSettings(std::span<const std::string_view> names) override
    {
        ViewerState& viewer = Viewer();
        viewer.persistence.Write(viewer.settings, names);
    }

   private:
    // Not owned. The effects object exists only inside OnConfirm, while the dialog is still open.
    HWND dialog_;
};

// Collects every control into plain values first and only then starts the confirm sequence,
// because that sequence may hide the dialog and restart playback. The close is posted, not sent,
// so this handler returns before the dialog goes.
void OnConfirm(HWND dialog)
{
    SettingsDialogValues values;
    HWND port = ::GetDlgItem(dialog, IDC_SETTINGS_PORT);
    values.portEnabled = ::IsWindowEnabled(port) != FALSE;
    values.portText = ControlText(dialog, IDC_SETTINGS_PORT, kPortDigits);
    values.addressText = ControlText(dialog, IDC_SETTINGS_ADDRESS, 15);
    // Asks whether all four fields are empty, a state of its own that is different from an entered
    // 0.0.0.0.
    values.addressBlank =
        ::SendDlgItemMessageA(dialog, IDC_SETTINGS_ADDRESS, IPM_ISBLANK, 0, 0) != 0;
    values.username = ControlText(dialog, IDC_SETTINGS_USERNAME, kCredentialCharacters);
    values.password = ControlText(dialog, IDC_SETTINGS_PASSWORD, kCredentialCharacters);
    values.alwaysOnTop = IsChecked(dialog, IDC_SETTINGS_ON_TOP);
    values.snapDesktop = IsChecked(dialog, IDC_SETTINGS_SNAP);
    values.deInterlacer = IsChecked(dialog, IDC_SETTINGS_DEINTERLACER);
    values.quickEpg = IsChecked(dialog, IDC_SETTINGS_QUICK_GUIDE);
    values.priority = static_cast<int>(
        ::SendDlgItemMessageA(dialog, IDC_SETTINGS_PRIORITY, TBM_GETPOS, 0, 0));

    // Lent to ConfirmSettings for this one call; it calls back into the playback, the main window
    // and the registry through it.
    ViewerSettingsEffects effects(dialog);
    ConfirmSettings(Viewer().settings, values, g_state.filterAddress, effects);
    g_state.confirmed = true;
    ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Handles initialisation, the controls' commands and the port box's colours. The rest goes to
// SkinDialogProc, including the posted SC_CLOSE that ends both confirm and cancel.
INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_INITDIALOG:
            // lParam carries the main window's size; the dialog has no use for it.
            InitSettingsDialog(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_SETTINGS_PORT:
                    // Edit boxes send other notifications as well, such as focus changes; only a
                    // change of text is checked.
                    if (HIWORD(wParam) == EN_CHANGE) OnPortChanged(dialog);
                    return TRUE;
                // Only BN_CLICKED: a double click adds BN_DOUBLECLICKED, which would confirm
                // (and write the settings) a second time.
                case IDC_SETTINGS_CONFIRM:
                    if (HIWORD(wParam) == BN_CLICKED) OnConfirm(dialog);
                    return TRUE;
                case IDC_SETTINGS_CANCEL:
                case IDCANCEL:
                    // Escape arrives as IDCANCEL with a zero high word, which equals BN_CLICKED,
                    // so it closes the dialog like the button does.
                    if (HIWORD(wParam) == BN_CLICKED) {
                        ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                    }
                    return TRUE;
                default:
                    return FALSE;
            }
        // A disabled edit box sends this message instead of WM_CTLCOLOREDIT, which is how the port
        // box turns up among the static controls.
        case WM_CTLCOLORSTATIC:
            // The port box keeps the system's colours, also while it is disabled.
            if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(dialog, IDC_SETTINGS_PORT)) {
                return FALSE;
            }
            break;
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

bool ShowSettingsDialog(HWND owner)
{
    const MainWindowLayout& layout = Viewer().layout;
    LPARAM size = MAKELPARAM(layout.windowWidth, layout.windowHeight);
    // InitSettingsDialog clears this too, but it does not run if the dialog cannot be created.
    // Without this line, an earlier confirmation would then be reported again.
    g_state.confirmed = false;
    ::DialogBoxParamA(Viewer().ResourceModule, MAKEINTRESOURCEA(IDD_SETTINGS), owner,
                      SettingsDialogProc, size);
    return g_state.confirmed;
}

}  // namespace satlyx::viewer
