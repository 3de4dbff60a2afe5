/*
 * Shows the modal about box and runs its procedure. ShowAboutDialog stays in the dialog's own
 * message loop until OpenLink, WM_RBUTTONUP, IDCANCEL or the skin's close request ends it.
 * AboutDialogProc handles the text, the links and their cursor first, and what it leaves with a
 * break goes on to SkinDialogProc for the drawing, dragging and closing shared with other dialogs.
 * Module handles and the main window come from Shell().
 */
#include "viewer/shell/win/about_dialog_win.h"

#include <shellapi.h>

#include <string>

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/skin/skin_rules.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/shell_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kAboutTextId = 300;
constexpr int kAboutTextSize = 512;
constexpr COLORREF kTextBoxBackground = RGB(0x48, 0x48, 0x48);
constexpr COLORREF kTextBoxText = RGB(0xFF, 0xFF, 0xFF);

bool IsLink(HWND control)
{
    int id = ::GetDlgCtrlID(control);
    return id == IDC_ABOUT_UPDATE || id == IDC_ABOUT_FORUM || id == IDC_ABOUT_CONTACT;
}

HBRUSH TextBoxBrush()
{
    // Made once and kept for the run. The system doesn't free a brush returned from a WM_CTLCOLOR
    // message, so a new one for each repaint would pile up.
    static HBRUSH brush = ::CreateSolidBrush(kTextBoxBackground);
    return brush;
}

void InitAboutDialog(HWND dialog)
{
    // Passing the main window lets CenterOverOwner take the status bar's height into account.
    CenterOverOwner(dialog, Shell().mainWindow);
    char text[kAboutTextSize] = {};
    ::LoadStringA(Shell().ResourceModule, kAboutTextId, text, kAboutTextSize);
    ::SetDlgItemTextA(dialog, IDC_ABOUT_TEXT, text);
}

void OpenLink(HWND dialog, int controlId)
{
    std::string target(AboutLinkTarget(controlId));
    ::ShellExecuteA(dialog, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    ::EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_INITDIALOG:
            InitAboutDialog(dialog);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_ABOUT_TEXT) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                ::SetTextColor(dc, kTextBoxText);
                ::SetBkColor(dc, kTextBoxBackground);
                // The WM_CTLCOLOR messages return their brush directly as the procedure's result,
                // not through DWLP_MSGRESULT. The brush has the same colour as SetBkColor above,
                // so the text cells don't stand out from the box.
                return reinterpret_cast<INT_PTR>(TextBoxBrush());
            }
            break;
        case WM_SETCURSOR:
            if (IsLink(reinterpret_cast<HWND>(wParam))) {
                ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
                ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
                // The cursor message's real answer is the DWLP_MSGRESULT set above. Without it the
                // default processing would put the arrow back.
                return TRUE;
            }
            break;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_ABOUT_UPDATE:
                case IDC_ABOUT_FORUM:
                case IDC_ABOUT_CONTACT:
                    // Only a single click opens the link; the control's other notifications end
                    // here without effect.
                    if (HIWORD(wParam) == STN_CLICKED) OpenLink(dialog, LOWORD(wParam));
                    return TRUE;
                case IDCANCEL:
                    ::EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    break;
            }
            break;
        case WM_RBUTTONUP:
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void ShowAboutDialog(HWND owner)
{
    ::DialogBoxParamA(Shell().ResourceModule, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutDialogProc,
                      0);
}

}  // namespace satlyx::viewer
