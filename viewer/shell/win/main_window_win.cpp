/*
 * Registers and creates the main window and dispatches its messages. MainWindowProc offers
 * commands and keys to a chain of handlers, each returning true when it has dealt with the input,
 * and passes the rest to DefWindowProcA. Several keys are turned into WM_COMMAND messages, so that
 * key and menu entry take the same path. Closing goes through BeginClose, guarded by a flag in the
 * viewer state, before the default processing destroys the window. The class must be registered
 * before CreateMainWindow is called.
 */
#include "viewer/shell/win/main_window_win.h"

#include <shellapi.h>

#include <string>

#include "viewer/channels/win/channel_dialog_win.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/guide/win/guide_dialogs_win.h"
#include "viewer/guide/win/reminder_win.h"
#include "viewer/playback/win/playback_hooks_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/startup/startup_rules.h"
#include "viewer/shell/win/about_dialog_win.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/shell_hooks_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"
#include "viewer/shell/win/window_layout_win.h"

namespace satlyx::viewer {

namespace {

// The first close request releases the graph, records the window position and ends the message
// loop; the default processing then destroys the window.
void BeginClose(HWND window)
{
    ViewerState& viewer = Viewer();
    // One close can arrive twice: the default processing of SC_CLOSE sends WM_CLOSE, which calls
    // this again. The flag keeps the graph from being released and the quit message from being
    // posted a second time.
    if (viewer.closing) return;
    viewer.closing = true;
    ReleasePlaybackGraph();
    RECT r;
    ::GetWindowRect(window, &r);
    // Has to happen while the window still exists, as its rectangle is gone once the default
    // processing has destroyed it.
    viewer.settings.WindowPosition = PackWindowPosition(r.left, r.top);
    ::PostQuitMessage(0);
}

// --- help command (4007) ---------------------------------------------------------------------
void OnHelpCommand(HWND window)
{
    constexpr int kMessageHelpNotFound = 10;
    if (!OpenHelpFile(window)) {
        ShowMessage(window, kMessageHelpNotFound, kMessageCaption, kStyleWarning);
    }
}
// --- end of the help command -------------------------------------------------------------------

// --- transponder channels, audio and sub-service selection, quick guide, reminder ------------
// The selection commands of the context menu, the transponder command, the keys 'T', 'Q' and
// 'W', the reminder's timer and the sub-service menu as it opens. True when handled.
bool OnSelectionCommand(HWND window, int command)
{
    // Both ends of the range belong to it. The command id itself is passed on, as it tells the
    // handler which entry was chosen.
    if (command >= IDM_AUDIO_FIRST && command <= IDM_AUDIO_LAST) {
        OnAudioCommand(window, command);
        return true;
    }
    if (command >= IDM_SUBSERVICE_FIRST && command <= IDM_SUBSERVICE_LAST) {
        OnSubServiceCommand(window, command);
        return true;
    }
    if (command == IDM_TRANSPONDER_CHANNELS) {
        ShowTransponderDialog(window);
        return true;
    }
    return false;
}

bool OnSelectionKey(HWND window, WPARAM key)
{
    switch (key) {
        case 'Q':
            ShowQuickGuide(window);
            return true;
        case 'T':
            // Returning false in full screen leaves the key to OnLayoutKey and then to the default
            // processing.
            if (IsFullScreen()) return false;
            ::SendMessageA(window, WM_COMMAND, IDM_TRANSPONDER_CHANNELS, 0);
            // Comes back through MainWindowProc, where OnCommand doesn't know the id and
            // OnSelectionCommand opens the dialog.
            return true;
        case 'W':
            if (IsFullScreen()) return false;
            ShowReminderDialog(window);
            return true;
        default:
            return false;
    }
}

void OnSelectionMenuPopup(HMENU menu)
{
    constexpr int kSubServiceMenuPosition = 11;
    HMENU context = Viewer().ContextMenu;
    // WM_INITMENUPOPUP arrives for other popups too, so the handle is compared first. The message
    // comes before the menu is shown, which leaves time to refill it.
    if (context && menu == ::GetSubMenu(context, kSubServiceMenuPosition)) RebuildSubServiceMenu();
}
// The status bar's requests to pop up the sub-service (0x8003) or the audio menu (0x8004) at the
// cursor; true when handled.
bool OnSelectionMenuRequest(HWND window, UINT message)
{
    constexpr UINT kShowVideoMenu = 0x8003;
    constexpr UINT kShowAudioMenu = 0x8004;
    if (message != kShowVideoMenu && message != kShowAudioMenu) return false;
    HMENU context = Viewer().ContextMenu;
    // Without a context menu there is nothing to pop up, but the request still counts as handled
    // and doesn't reach the default processing.
    if (!context) return true;
    // Done before GetSubMenu, so that the handle fetched below is the one in place after the
    // rebuild.
    if (message == kShowVideoMenu) RebuildSubServiceMenu();
    HMENU menu = ::GetSubMenu(context, message == kShowVideoMenu ? 11 : 10);
    // The window must be in the foreground before the menu is tracked, or a click elsewhere would
    // not close the menu. The chosen entry arrives later as an ordinary WM_COMMAND.
    POINT at;
    ::GetCursorPos(&at);
    ::SetForegroundWindow(window);
    ::TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, window, nullptr);
    return true;
}
// --- end of the transponder channels, selection menus, quick guide and reminder ----------------

// The window's own commands; true when handled.
bool OnCommand(HWND window, int command)
{
    switch (command) {
        case IDM_SIZE_SMALL:
        case IDM_SIZE_MEDIUM:
        case IDM_SIZE_LARGE:
            // Sizes count from 1: IDM_SIZE_SMALL gives 0 + 1 = 1. The three ids must stay
            // consecutive for medium and large to give 2 and 3.
            ApplyWindowSize(window, command - IDM_SIZE_SMALL + 1);
            return true;
        case IDM_STATUS_BAR_ON:
            ShowStatusBar(window);
            return true;
        case IDM_STATUS_BAR_OFF:
            HideStatusBar(window);
            return true;
        case IDM_ABOUT:
            ShowAboutDialog(window);
            return true;
        case IDM_HELP:
            OnHelpCommand(window);
            return true;
        case IDM_FULL_SCREEN:
            ToggleFullScreenMode(window);
            return true;
        case IDM_CHANNELS:
            ShowChannelDialog(window);
            return true;
        case IDM_PROGRAMME_GUIDE:
            OpenProgrammeGuide(window);
            return true;
        case IDM_SETTINGS: {
            // While the startup progress dialog exists it becomes the owner of the settings, in
            // place of the main window.
            HWND progress = Viewer().startupProgressDialog;
            ShowSettingsDialog(progress ? progress : window);
            return true;
        }
        default:
            return false;
    }
}

// Keys of the window layout that the key table leaves to the window; true when handled.
bool OnLayoutKey(HWND window, WPARAM key)
{
    switch (key) {
        case VK_TAB:
            ToggleWideFormat(window);
            return true;
        case '7':
            // Posted by the status bar switch on a freely sized window.
            if (IsFullScreen()) return false;
            ApplyWindowSize(window, 3);
            return true;
        default:
            return false;
    }
}

void OnParentNotify(HWND window, WPARAM wParam, LPARAM lParam)
{
    // For mouse presses in a child window the low word holds the button message and lParam the
    // position in this window's client area. Other events, such as a child being created or
    // destroyed, are ignored. The casts to short keep negative coordinates: 0xFFF6 becomes -10,
    // not 65526.
    UINT event = LOWORD(wParam);
    if (event != WM_LBUTTONDOWN && event != WM_RBUTTONDOWN && event != WM_MBUTTONDOWN) return;
    OnStatusBarClick(window, event,
                     POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
}

// A break leads to DefWindowProcA at the end, so messages that are only observed here still get
// their normal treatment; a return ends the handling.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_CREATE:
            OnMainWindowCreate(window);
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) BeginClose(window);
            break;
        case WM_CLOSE:
            // A plain close request (the taskbar, taskkill without /f) takes the same way out;
            // the default processing then destroys the window.
            BeginClose(window);
            break;
        case WM_COMMAND:
            // The window's own commands are tried first, and an id that neither function knows
            // goes to the default processing.
            if (OnCommand(window, LOWORD(wParam))) return 0;
            if (OnSelectionCommand(window, LOWORD(wParam))) return 0;
            break;
        case WM_INITMENUPOPUP:
            OnSelectionMenuPopup(reinterpret_cast<HMENU>(wParam));
            break;
        case WM_SIZE:
            OnSize(LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_WINDOWPOSCHANGED:
            OnWindowPosChanged(window);
            break;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
            return 0;
        case WM_NCHITTEST:
            // An empty result means that the default hit test decides.
            if (auto hit = OnNcHitTest(window, lParam)) return *hit;
            break;
        case WM_SIZING:
            OnSizing(window, wParam, *reinterpret_cast<RECT*>(lParam));
            // TRUE reports that the proposed rectangle has been dealt with, including changes made
            // to it in place.
            return TRUE;
        case WM_MOVING:
            OnMoving(*reinterpret_cast<RECT*>(lParam));
            return TRUE;
        case WM_LBUTTONDOWN:
            OnPictureLeftButtonDown(window);
            return 0;
        case WM_LBUTTONDBLCLK:
            ToggleFullScreenMode(window);
            return 0;
        case WM_PARENTNOTIFY:
            OnParentNotify(window, wParam, lParam);
            break;
        case WM_TIMER:
            if (wParam == kStatusTimerId) {
                OnStatusTimer();
                return 0;
            }
            if (wParam == IDT_REMINDER) {
                OnReminderTimer(window);
                return 0;
            }
            break;
        case WM_MBUTTONDOWN:
            ToggleMute(window);
            return 0;
        case WM_KEYDOWN:
            if (wParam == 'C') {
                TakeSnapshot(window);
                return 0;
            }
            if (wParam == 'K') {
                ::SendMessageA(window, WM_COMMAND, IDM_CHANNELS, 0);
                return 0;
            }
            // Posted rather than sent, so this key message is finished before the guide opens.
            if (wParam == 'P') {
                ::PostMessageA(window, WM_COMMAND, IDM_PROGRAMME_GUIDE, 0);
                return 0;
            }
            // The order decides who gets a key: C, K and P never arrive here, and the two
            // functions below see only what HandleMainWindowKey refuses.
            if (HandleMainWindowKey(window, wParam)) return 0;
            if (OnSelectionKey(window, wParam)) return 0;
            if (OnLayoutKey(window, wParam)) return 0;
            break;
        case kGraphEventMessage:
            OnGraphEvent(window);
            return 0;
        default:
            // The status bar's menu requests have no case label of their own, so they are picked
            // out here.
            if (OnSelectionMenuRequest(window, message)) return 0;
            break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The help lies next to the program, whatever folder the viewer was started in (the start-menu
// entry starts it in a folder the user can write to).
bool OpenHelpFile(HWND owner)
{
    char program[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, program, MAX_PATH);
    // Cuts the program's name off behind the last backslash: "C:\Viewer\a.exe" becomes
    // "C:\Viewer\", and the help file's name is appended. With no backslash, npos + 1 wraps to 0
    // and the whole text is erased, leaving the bare file name.
    std::string path(program, length);
    path.erase(path.find_last_of('\\') + 1);
    path += "vistrel.chm";
    auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(owner, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteA returns a small error code in place of a handle. Only "file not found" gives
    // false here, and that is what brings up the warning in OnHelpCommand.
    return result != SE_ERR_FNF;
}

bool RegisterMainWindowClass(HINSTANCE programInstance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Without this style the window would get no WM_LBUTTONDBLCLK, which toggles full screen.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = programInstance;
    windowClass.hIcon = ::LoadIconA(programInstance, MAKEINTRESOURCEA(IDI_VISTREL));
    windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kMainWindowClass;
    return ::RegisterClassExA(&windowClass) != 0;
}

HWND CreateMainWindow(HINSTANCE programInstance, bool alwaysOnTop)
{
    // WM_CREATE is sent inside the call below, so OnMainWindowCreate has already run when the
    // handle is returned. Whatever it uses must be set up beforehand.
    DWORD exStyle = WS_EX_CLIENTEDGE | (alwaysOnTop ? WS_EX_TOPMOST : 0);
    return ::CreateWindowExA(exStyle, kMainWindowClass, kMainWindowTitle, WS_POPUP | WS_DLGFRAME,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             nullptr, programInstance, nullptr);
}

}  // namespace satlyx::viewer
