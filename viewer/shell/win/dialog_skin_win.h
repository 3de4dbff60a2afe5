#pragma once
// The skin every viewer dialog applies. The functions themselves are declared with the other
// shell entry points in shell_hooks_win.h (ApplyButtonRegions, DrawBitmapButton, CenterOverOwner,
// HandleDialogSkinMessage); this header adds what the shell's own dialogs share.

#include <windows.h>

namespace satlyx::viewer {

// The pattern brush of the dialog background (bitmap 2), made once for the run.
HBRUSH SkinBackgroundBrush();
// White text on a transparent background over the texture, which keeps its pattern continuous
// across a control's edge.
INT_PTR SkinControlColors(HWND dialog, HDC dc, HWND control);
// Starts dragging the dialog as if its caption had been pressed.
void DragDialog(HWND dialog);

}  // namespace satlyx::viewer
