// The synchronisation window from the program's resources: centred over the main window's
// picture, above a main window that is always on top, its text, closed once and twice.

#include <gtest/gtest.h>

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>

#include "tests/viewer/shell/win/program_path_win.h"
#include "viewer/shell/win/sync_dialog_win.h"
#include "viewer/shell/win/shell_state_win.h"

namespace satlyx::viewer {
namespace {

HWND FoundSyncWindow = nullptr;

BOOL CALLBACK FindSyncWindow(HWND window, LPARAM)
{
    char name[32] = {};
    ::GetClassNameA(::GetDlgItem(window, 1), name, sizeof name);
    if (std::string(name) == ANIMATE_CLASSA && ::IsWindowVisible(window)) {
        FoundSyncWindow = window;
        return FALSE;
    }
    return TRUE;
}

HWND SyncWindow()
{
    FoundSyncWindow = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindSyncWindow, 0);
    return FoundSyncWindow;
}

TEST(SyncDialogWinTest, CentredOverThePictureAboveATopmostMainWindow)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_ANIMATE_CLASS};
    ::InitCommonControlsEx(&controls);
    HMODULE program = ::LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    ShellState& shell = Shell();
    shell.programInstance = program;
    shell.ResourceModule = program;
    shell.layout.statusBarHeight = 20;
    shell.settings.StatusBar.Set(true);
    shell.mainWindow = ::CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 100,
                                         50, 776, 606, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(shell.mainWindow, nullptr);

    OpenSyncDialog();
    HWND sync = SyncWindow();
    ASSERT_NE(sync, nullptr);
    OpenSyncDialog();  // already open: the same window
    EXPECT_EQ(SyncWindow(), sync);
    EXPECT_EQ(::GetWindow(sync, GW_OWNER), nullptr);
    RECT r;
    ::GetWindowRect(sync, &r);
    EXPECT_EQ(r.left, 100 + (776 - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, 50 + (606 - 20 - (r.bottom - r.top)) / 2);
    EXPECT_TRUE(::GetWindowLongPtrA(sync, GWL_EXSTYLE) & WS_EX_TOPMOST);
    char text[64] = {};
    ::GetDlgItemTextA(sync, 2, text, sizeof text);
    EXPECT_STREQ(text, "Moment, synchronisiere...");

    CloseSyncDialog();
    EXPECT_FALSE(::IsWindow(sync));
    CloseSyncDialog();  // closing twice is harmless

    // Under a normal main window it is an ordinary window again.
    ::SetWindowPos(shell.mainWindow, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    OpenSyncDialog();
    sync = SyncWindow();
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(::GetWindowLongPtrA(sync, GWL_EXSTYLE) & WS_EX_TOPMOST);
    CloseSyncDialog();

    ::DestroyWindow(shell.mainWindow);
    shell.mainWindow = nullptr;
}

}  // namespace
}  // namespace satlyx::viewer
