// The volume dialog from the program's resources: its level from the volume, the wheel messages
// a slider move posts to the main window, unmuting first, and its place over the click.

#include <gtest/gtest.h>

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>
#include <vector>

#include "tests/viewer/shell/win/program_path_win.h"
#include "viewer/shell/skin/skin_rules.h"
#include "viewer/shell/win/shell_state_win.h"
#include "viewer/shell/win/volume_dialog_win.h"

namespace satlyx::viewer {
namespace {

struct Seen {
    std::vector<short> wheelDeltas;
    int middleButtons = 0;
};
Seen g_seen;

// The main window stands in for the viewer's: it records what the dialog sends and posts, and
// the middle button toggles mute as the viewer's does.
LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEWHEEL) g_seen.wheelDeltas.push_back(static_cast<short>(HIWORD(wParam)));
    if (message == WM_MBUTTONDOWN) {
        ++g_seen.middleButtons;
        Shell().muted = !Shell().muted;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

struct DialogSeen {
    RECT rect{};
    int levelAtStart = 0;
    std::string numberAfter;
};
DialogSeen g_dialog;

// Runs inside the dialog's modal loop: moves the slider to 8 and leaves over the frame.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    HWND dialog = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr);
    while (dialog && !::GetDlgItem(dialog, 1001)) {
        dialog = ::FindWindowExA(nullptr, dialog, "#32770", nullptr);
    }
    if (!dialog) return;
    ::GetWindowRect(dialog, &g_dialog.rect);
    HWND slider = ::GetDlgItem(dialog, 1001);
    g_dialog.levelAtStart = static_cast<int>(::SendMessageA(slider, TBM_GETPOS, 0, 0));
    ::SendMessageA(slider, TBM_SETPOS, TRUE, 8);
    ::SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                   reinterpret_cast<LPARAM>(slider));
    char number[16] = {};
    ::GetDlgItemTextA(dialog, 1002, number, sizeof number);
    g_dialog.numberAfter = number;
    ::PostMessageA(dialog, WM_NCMOUSEMOVE, HTBORDER, 0);
}

TEST(VolumeDialogWinTest, SliderToEightFromMinus1500PostsThreeStepsUpAfterUnmuting)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    HMODULE program = ::LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.lpszClassName = "RecordingMainWindow";
    ::RegisterClassA(&windowClass);
    ShellState& shell = Shell();
    shell.programInstance = program;
    shell.ResourceModule = program;
    shell.mainWindow = ::CreateWindowExA(0, "RecordingMainWindow", "", WS_POPUP, 0, 0, 100, 100,
                                         nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(shell.mainWindow, nullptr);
    shell.settings.Volume = -1500;
    shell.muted = true;

    ::SetTimer(nullptr, 0, 200, DriveDialog);
    ShowVolumeDialog(shell.mainWindow, PackPoint(500, 400));
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);

    EXPECT_EQ(g_dialog.levelAtStart, 5);
    EXPECT_EQ(g_dialog.numberAfter, "8");
    EXPECT_EQ(g_seen.middleButtons, 1);  // unmuted first
    EXPECT_FALSE(shell.muted);
    EXPECT_EQ(g_seen.wheelDeltas, (std::vector<short>{-1, -1, -1}));
    int width = g_dialog.rect.right - g_dialog.rect.left;
    int height = g_dialog.rect.bottom - g_dialog.rect.top;
    EXPECT_EQ(g_dialog.rect.left, 500 - width / 2);
    EXPECT_EQ(g_dialog.rect.top, 400 - height + 5);

    ::DestroyWindow(shell.mainWindow);
    shell.mainWindow = nullptr;
}

}  // namespace
}  // namespace satlyx::viewer
