#pragma once
// The skin every viewer dialog applies: button regions for the dialog id, the bitmap buttons,
// centring over the owner, and the skin's share of a dialog procedure's messages.

#include <windows.h>

namespace satlyx::viewer {

void ApplyButtonRegions(int dialogId, HWND dialog);
void DrawBitmapButton(const DRAWITEMSTRUCT& item);
void CenterOverOwner(HWND dialog, HWND owner);
// True with `result` set when the skin handled the message.
bool HandleDialogSkinMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                             INT_PTR& result);

// The pattern brush of the dialog background (bitmap 2), made once for the run.
HBRUSH SkinBackgroundBrush();
// White text on a transparent background over the texture, which keeps its pattern continuous
// across a control's edge.
INT_PTR SkinControlColors(HWND dialog, HDC dc, HWND control);
// Starts dragging the dialog as if its caption had been pressed.
void DragDialog(HWND dialog);

}  // namespace satlyx::viewer
