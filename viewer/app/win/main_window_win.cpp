#include "viewer/app/win/main_window_win.h"

#include <shellapi.h>

#include <string>

#include "viewer/app/win/commands_win.h"
#include "viewer/app/win/context_menu_win.h"
#include "viewer/app/win/timeshift_commands_win.h"
#include "viewer/guide/win/reminder_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/layout/window_geometry.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"
#include "viewer/shell/win/window_layout_win.h"

namespace satlyx::viewer {

namespace {

// The first close request releases the graph, records the window position and ends the message
// loop; the default processing then destroys the window. The graph's stop pumps messages: from
// here on the keys, menu commands, graph events and the reminder that need the graph are dropped.
void BeginClose(HWND window)
{
    ViewerState& viewer = Viewer();
    if (viewer.closing) return;
    viewer.closing = true;
    Restarts().BeginClose();
    EndRecordingForClose(window);
    ReleasePlaybackGraph();
    // On the full screen the window covers the screen: the position to keep is the windowed one.
    const POINT corner = WindowedPosition(window);
    viewer.settings.WindowPosition = PackPoint(corner.x, corner.y);
    ::PostQuitMessage(0);
}

void OnParentNotify(HWND window, WPARAM wParam, LPARAM lParam)
{
    UINT event = LOWORD(wParam);
    if (event != WM_LBUTTONDOWN && event != WM_RBUTTONDOWN && event != WM_MBUTTONDOWN) return;
    OnStatusBarClick(window, event,
                     POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))},
                     Restarts().Busy());
}

// The reminder's message box is modal: inside a restart's pumping waits it would run its own
// message loop, so it waits a second and tries again; the close drops it.
void OnReminderTick(HWND window)
{
    constexpr UINT kReminderRetryMs = 1000;
    if (Restarts().Closing()) {
        ::KillTimer(window, IDT_REMINDER);
        return;
    }
    if (Restarts().Busy()) {
        ::SetTimer(window, IDT_REMINDER, kReminderRetryMs, nullptr);
        return;
    }
    OnReminderTimer(window);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT handled = 0;
    if (message != WM_CREATE && HandleCommandMessage(window, message, wParam, lParam, handled)) {
        return handled;
    }
    switch (message) {
        case WM_CREATE:
            OnMainWindowCreate(window, PlaceVideoWindow, GetCaptureParameter);
            PrepareContextMenu();
            if (TimeshiftOn()) ::SetTimer(window, kTimeshiftTimerId, kTimeshiftTimerMs, nullptr);
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) BeginClose(window);
            break;
        case WM_CLOSE:
            // A plain close request (the taskbar, taskkill without /f) takes the same way out;
            // the default processing then destroys the window.
            BeginClose(window);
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
            if (auto hit = OnNcHitTest(window, lParam)) return *hit;
            break;
        case WM_SIZING:
            OnSizing(window, wParam, *reinterpret_cast<RECT*>(lParam));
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
                OnQuietRetryTick(window);
                return 0;
            }
            if (wParam == kTimeshiftTimerId) {
                OnTimeshiftTimer(window);
                return 0;
            }
            if (wParam == IDT_REMINDER) {
                OnReminderTick(window);
                return 0;
            }
            break;
        case kGraphEventMessage:
            OnGraphEvent(window);
            return 0;
        default:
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
    std::string path(program, length);
    path.erase(path.find_last_of('\\') + 1);
    path += "vistrel.chm";
    auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(owner, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result != SE_ERR_FNF;
}

bool RegisterMainWindowClass(HINSTANCE programInstance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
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
    DWORD exStyle = WS_EX_CLIENTEDGE | (alwaysOnTop ? WS_EX_TOPMOST : 0);
    // The video window is a child: the main window paints around it, never over it.
    DWORD style = WS_POPUP | WS_DLGFRAME | WS_CLIPCHILDREN;
    return ::CreateWindowExA(exStyle, kMainWindowClass, kMainWindowTitle, style, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             programInstance, nullptr);
}

}  // namespace satlyx::viewer
