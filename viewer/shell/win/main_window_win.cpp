#include "viewer/shell/win/main_window_win.h"

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/startup/startup_rules.h"
#include "viewer/shell/win/shell_hooks_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

// The first close request releases the graph, records the window position and ends the message
// loop; the default processing then destroys the window.
void BeginClose(HWND window)
{
    ViewerState& viewer = Viewer();
    if (viewer.closing) return;
    viewer.closing = true;
    ReleasePlaybackGraph();
    RECT r;
    ::GetWindowRect(window, &r);
    viewer.settings.WindowPosition = PackWindowPosition(r.left, r.top);
    ::PostQuitMessage(0);
}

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
            if (LOWORD(wParam) == IDM_SETTINGS) {
                HWND progress = Viewer().startupProgressDialog;
                ShowSettingsDialog(progress ? progress : window);
                return 0;
            }
            break;
        case WM_MBUTTONDOWN:
            ToggleMute(window);
            return 0;
        case WM_KEYDOWN:
            if (HandleMainWindowKey(window, wParam)) return 0;
            break;
        default:
            break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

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
    return ::CreateWindowExA(exStyle, kMainWindowClass, kMainWindowTitle, WS_POPUP | WS_DLGFRAME,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             nullptr, programInstance, nullptr);
}

}  // namespace satlyx::viewer
