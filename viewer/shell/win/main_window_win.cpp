#include "viewer/shell/win/main_window_win.h"

#include <shellapi.h>

#include <string>

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/startup/startup_rules.h"
#include "viewer/shell/win/messages_win.h"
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

// --- help command (4007) ---------------------------------------------------------------------
void OnHelpCommand(HWND window)
{
    constexpr int kMessageHelpNotFound = 10;
    if (!OpenHelpFile(window)) {
        ShowMessage(window, kMessageHelpNotFound, kMessageCaption, kStyleWarning);
    }
}
// --- end of the help command -------------------------------------------------------------------

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_CREATE:
            OnMainWindowCreate(window);
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) BeginClose(window);
            break;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDM_SETTINGS) {
                HWND progress = Viewer().startupProgressDialog;
                ShowSettingsDialog(progress ? progress : window);
                return 0;
            }
            if (LOWORD(wParam) == IDM_HELP) {  // help command
                OnHelpCommand(window);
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
    return ::CreateWindowExA(exStyle, kMainWindowClass, kMainWindowTitle, WS_POPUP | WS_DLGFRAME,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             nullptr, programInstance, nullptr);
}

}  // namespace satlyx::viewer
