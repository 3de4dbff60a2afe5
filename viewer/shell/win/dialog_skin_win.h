#pragma once
// The skin every viewer dialog applies: button regions for the dialog id, centring over the
// owner, and the skin's share of every dialog procedure.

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

}  // namespace satlyx::viewer
