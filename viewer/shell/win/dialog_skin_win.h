#pragma once
// The skin every viewer dialog applies: button regions for the dialog id, centring over the
// owner, the skin's share of every dialog procedure, and the frame of a procedure (its state,
// the close request).

#include <windows.h>

namespace satlyx::viewer {

void ApplyButtonRegions(int dialogId, HWND dialog);
void CenterOverOwner(HWND dialog, HWND owner);
// The skin's share of a dialog procedure, which handles its own controls and then returns this:
// the bitmap buttons, the textured colours, dragging, snapping, the mouse's volume and mute
// passed on to the main window, and closing. FALSE for anything else.
INT_PTR SkinDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The pattern brush of the dialog background (bitmap 2), made once for the run.
HBRUSH SkinBackgroundBrush();
// White text on a transparent background over the texture, which keeps its pattern continuous
// across a control's edge.
INT_PTR SkinControlColors(HWND dialog, HDC dc, HWND control);
// Starts dragging the dialog as if its caption had been pressed.
void DragDialog(HWND dialog);

// The state a dialog procedure works on: handed as the creation parameter and kept in the
// dialog's user data from WM_INITDIALOG on; null for the messages that come before it.
template <typename State>
State* DialogState(HWND dialog, UINT message, LPARAM lParam)
{
    if (message == WM_INITDIALOG) ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return reinterpret_cast<State*>(::GetWindowLongPtrA(dialog, DWLP_USER));
}

// The close request: the system menu, Alt+F4 and the SC_CLOSE a close button posts.
inline bool IsCloseRequest(UINT message, WPARAM wParam)
{
    return message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE;
}

}  // namespace satlyx::viewer
