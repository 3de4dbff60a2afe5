// The quick guide (dialog 11): now and next of the service being watched, closing by itself.

#include <windows.h>

#include "viewer/guide/now_next.h"
#include "viewer/guide/win/guide_controls_win.h"
#include "viewer/guide/win/guide_dialogs_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/receiver/receiver_text.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/messages_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kMessageNoQuickGuide = 1100;
// Timer ids set with a window handle belong to that window, so the same number in another dialog
// does not clash.
constexpr UINT_PTR kCloseTimer = 1;
// Five seconds on screen, unless a click or Escape closes it earlier.
constexpr UINT kShownMs = 5000;

void ShowRow(HWND dialog, const NowNextRow& row, int startId, int titleId, int durationId)
{
    SetControlText(dialog, startId, row.start);
    SetControlText(dialog, titleId, row.title);
    SetControlText(dialog, durationId, row.duration);
}

// Makes the request while the dialog is still invisible. On false a message has been shown and no
// timer is running, so the caller can end the dialog directly.
bool OpenQuickGuide(HWND dialog, const GuideContext& guide)
{
    auto reply = guide.receiver.SendReceiverRequest(RequestKind::CurrentEit);
    if (!reply) {
        ShowMessage(dialog, kMessageNoQuickGuide, kMessageCaption, kStyleInformation);
        return false;
    }
    // The reply is decoded before parsing, so the rows already hold text ready for the controls.
    NowNext rows = ParseNowNext(DecodeReceiverText(reply->Text()), SystemLocalTime());
    ShowRow(dialog, rows.now, IDC_QUICK_NOW_START, IDC_QUICK_NOW_TITLE, IDC_QUICK_NOW_DURATION);
    ShowRow(dialog, rows.next, IDC_QUICK_NEXT_START, IDC_QUICK_NEXT_TITLE, IDC_QUICK_NEXT_DURATION);
    CenterOverOwner(dialog, guide.mainWindow);
    ::SetTimer(dialog, kCloseTimer, kShownMs, nullptr);
    return true;
}

void CloseQuickGuide(HWND dialog)
{
    ::KillTimer(dialog, kCloseTimer);
    ::EndDialog(dialog, 0);
}

INT_PTR CALLBACK QuickGuideProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* guide = DialogState<const GuideContext>(dialog, message, lParam);
    if (!guide) return FALSE;
    switch (message) {
        case WM_INITDIALOG:
            // Ending it here, during initialisation, means the dialog never appears.
            if (!OpenQuickGuide(dialog, *guide)) ::EndDialog(dialog, 0);
            return TRUE;
        case WM_TIMER:
            // Ticks of other timers go on to the skin's handler.
            if (wParam != kCloseTimer) break;
            CloseQuickGuide(dialog);
            return TRUE;
        // Either mouse button pressed on the dialog itself closes it before its time is up.
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            CloseQuickGuide(dialog);
            return TRUE;
        case WM_COMMAND:
            // Escape comes in as IDCANCEL; other commands are swallowed.
            if (LOWORD(wParam) == IDCANCEL) CloseQuickGuide(dialog);
            return TRUE;
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void ShowQuickGuide(HWND owner, const GuideContext& guide)
{
    // Checked before the dialog exists, so in this case the receiver is not asked at all.
    if (BothPidsSet(CurrentTransponderPids())) return;
    ::DialogBoxParamA(guide.ResourceModule, MAKEINTRESOURCEA(IDD_QUICK_GUIDE), owner,
                      QuickGuideProc, reinterpret_cast<LPARAM>(&guide));
}

}  // namespace satlyx::viewer
