// The synchronisation window (dialog 7): modeless, without owner, with a looping animation that
// plays on the control's own thread while the GUI thread is busy restarting playback.

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/shell_state_win.h"
#include "viewer/shell/win/sync_dialog_win.h"

namespace satlyx::viewer {

namespace {

HWND g_syncDialog = nullptr;

void InitSyncDialog(HWND dialog)
{
    const ShellState& shell = Shell();
    if (shell.mainWindow) {
        CenterOverOwner(dialog, shell.mainWindow);
        // Above a main window that is always on top, or it would hide behind it.
        if (::GetWindowLongPtrA(shell.mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) {
            ::SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    HWND animation = ::GetDlgItem(dialog, IDC_SYNC_ANIMATION);
    // The animation comes from the module the dialog was created from.
    ::SendMessageA(animation, ACM_OPENA, reinterpret_cast<WPARAM>(shell.ResourceModule),
                   reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(IDR_SYNC_ANIMATION)));
    ::SendMessageA(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
}

INT_PTR CALLBACK SyncDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_INITDIALOG:
            InitSyncDialog(dialog);
            return TRUE;
        case WM_DESTROY:
            ::SendDlgItemMessageA(dialog, IDC_SYNC_ANIMATION, ACM_OPENA, 0, 0);
            return TRUE;
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void OpenSyncDialog()
{
    if (g_syncDialog) return;
    g_syncDialog = ::CreateDialogParamA(Shell().ResourceModule, MAKEINTRESOURCEA(IDD_SYNC), nullptr,
                                        SyncDialogProc, 0);
    if (!g_syncDialog) return;
    ::ShowWindow(g_syncDialog, SW_SHOWNOACTIVATE);
    // The GUI thread is about to block: paint it now.
    ::UpdateWindow(g_syncDialog);
}

void CloseSyncDialog()
{
    if (!g_syncDialog) return;
    ::DestroyWindow(g_syncDialog);
    g_syncDialog = nullptr;
}

}  // namespace satlyx::viewer
