/*
 * Shows a modal volume slider near the click and leaves the actual change to the main window. The
 * level and mute flag are read from Shell(); slider moves go out as posted wheel messages and the
 * mute button as a sent middle click. g_level remembers the last position, so each move is
 * translated into steps relative to it.
 */
#include "viewer/shell/win/volume_dialog_win.h"

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/skin/skin_rules.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/shell_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kLowestLevel = 1;
constexpr int kHighestLevel = 10;
constexpr int kPageSize = 3;

// The level the slider stood at when the last wheel messages were posted.
int g_level = kHighestLevel;

void ShowMuteState(HWND dialog)
{
    // Both pictures are loaded on the first call and reused by later openings, so ResourceModule
    // must be set before then.
    static HBITMAP soundOn = ::LoadBitmapA(Shell().ResourceModule, MAKEINTRESOURCEA(IDB_VOLUME_ON));
    static HBITMAP mutedPicture =
        ::LoadBitmapA(Shell().ResourceModule, MAKEINTRESOURCEA(IDB_VOLUME_MUTED));
    ::SendDlgItemMessageA(dialog, IDC_VOLUME_MUTE, BM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(Shell().muted ? mutedPicture : soundOn));
}

// The main window's middle button toggles mute.
void ToggleMuteFromDialog(HWND dialog)
{
    ::SendMessageA(Shell().mainWindow, WM_MBUTTONDOWN, 0, 0);
    // The click was sent, not posted, so the main window has handled it before the mute flag is
    // read here.
    ShowMuteState(dialog);
}

void InitVolumeDialog(HWND dialog, uint32_t clickPoint)
{
    g_level = VolumeLevel(Shell().settings.Volume);
    HWND slider = ::GetDlgItem(dialog, IDC_VOLUME_SLIDER);
    ::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(kLowestLevel, kHighestLevel));
    ::SendMessageA(slider, TBM_SETPAGESIZE, 0, kPageSize);
    ::SendMessageA(slider, TBM_SETPOS, TRUE, g_level);
    ::SetDlgItemInt(dialog, IDC_VOLUME_LEVEL, static_cast<UINT>(g_level), TRUE);
    ShowMuteState(dialog);

    RECT r;
    ::GetWindowRect(dialog, &r);
    // Needs the window's real size, known only once the dialog exists.
    LayoutPoint at =
        VolumeDialogPosition(UnpackPoint(clickPoint), r.right - r.left, r.bottom - r.top);
    ::SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void OnSliderMoved(HWND dialog)
{
    // Moving the slider while muted toggles mute first, before any volume step is posted.
    if (Shell().muted) ToggleMuteFromDialog(dialog);
    auto position =
        static_cast<int>(::SendDlgItemMessageA(dialog, IDC_VOLUME_SLIDER, TBM_GETPOS, 0, 0));
    WheelSteps steps = SliderWheelSteps(g_level, position);
    // One message per step, with the signed delta in the high word: -120 is carried as 0xFF88.
    for (int i = 0; i < steps.count; ++i) {
        ::PostMessageA(Shell().mainWindow, WM_MOUSEWHEEL,
                       MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(steps.delta))), 0);
    }
    ::SetDlgItemInt(dialog, IDC_VOLUME_LEVEL, static_cast<UINT>(position), TRUE);
    // Becomes the base for the next move; left unchanged, the same steps would be posted again.
    g_level = position;
}

INT_PTR CALLBACK VolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_INITDIALOG:
            InitVolumeDialog(dialog, static_cast<uint32_t>(lParam));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_VOLUME_MUTE) {
                ToggleMuteFromDialog(dialog);
                return TRUE;
            }
            // Esc arrives here too, as dialogs report it as IDCANCEL.
            if (LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        case WM_HSCROLL:
            OnSliderMoved(dialog);
            return TRUE;
        case WM_NCMOUSEMOVE:
            // The pointer is leaving the strip.
            ::EndDialog(dialog, IDOK);
            return TRUE;
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

// Returns only after the dialog has closed; the click point travels through lParam to
// WM_INITDIALOG.
void ShowVolumeDialog(HWND owner, uint32_t clickPoint)
{
    ::DialogBoxParamA(Shell().ResourceModule, MAKEINTRESOURCEA(IDD_VOLUME), owner, VolumeDialogProc,
                      static_cast<LPARAM>(clickPoint));
}

}  // namespace satlyx::viewer
