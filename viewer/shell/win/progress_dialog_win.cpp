/*
 * Shows a topmost startup window with a picture, a text line and a progress bar painted in the
 * skin's colours. CreateStartupProgressDialog prepares the texture brush first, because the dialog
 * procedure returns that brush whenever Windows asks for a background. WM_INITDIALOG then places
 * the controls and subclasses the bar, so that PaintProgressBar draws it while the common control
 * still keeps range and position. The finished window is painted before the handle is returned.
 */
#include "viewer/shell/win/progress_dialog_win.h"

#include <commctrl.h>

#include <algorithm>

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/skin_colors_win.h"

namespace satlyx::viewer {

namespace {

// The picture fills the top; the text line and the bar sit on the textured strip below it.
constexpr int kPictureWidth = 335;
constexpr int kPictureHeight = 262;
constexpr int kMargin = 8;
// With the values here the text starts at 262 + 6 = 268, the bar at 268 + 16 + 4 = 288, and the
// client area ends at 288 + 10 + 8 = 306.
constexpr int kTextTop = kPictureHeight + 6;
constexpr int kTextHeight = 16;
constexpr int kBarTop = kTextTop + kTextHeight + 4;
constexpr int kBarHeight = 10;
constexpr int kClientHeight = kBarTop + kBarHeight + kMargin;

// Created on the first successful load and reused by later dialogs; while it is null the dialog
// procedure falls back to black.
HBRUSH g_textureBrush = nullptr;

// Sizes the window from the wanted client area, then places the controls in client coordinates.
// The moves ask for no repaint, since the creator redraws everything at once afterwards.
void LayOut(HWND dialog)
{
    RECT frame{0, 0, kPictureWidth, kClientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    // The adjusted rectangle starts at negative coordinates, so the size is a difference: a
    // 3-pixel border gives -3 to 338, a width of 341.
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // Topmost, centred on the primary screen.
    ::SetWindowPos(dialog, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
    ::MoveWindow(::GetDlgItem(dialog, IDC_PROGRESS_PICTURE), 0, 0, kPictureWidth, kPictureHeight,
                 FALSE);
    ::MoveWindow(::GetDlgItem(dialog, IDC_PROGRESS_TEXT), kMargin, kTextTop,
                 kPictureWidth - 2 * kMargin, kTextHeight, FALSE);
    ::MoveWindow(::GetDlgItem(dialog, IDC_PROGRESS_BAR), kMargin, kBarTop,
                 kPictureWidth - 2 * kMargin, kBarHeight, FALSE);
}

// The bar is painted in the skin's colours, the same on every system and theme.
LRESULT CALLBACK PaintProgressBar(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR)
{
    // Claiming the background as erased avoids flicker, as WM_PAINT covers the whole client area
    // itself.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return ::DefSubclassProc(bar, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(bar, &paint);
    RECT client;
    ::GetClientRect(bar, &client);
    PBRANGE range{};
    ::SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    auto position = static_cast<int>(::SendMessageA(bar, PBM_GETPOS, 0, 0));
    // An empty or reversed range counts as 1, which keeps the division below from dividing by
    // zero.
    int span = range.iHigh > range.iLow ? range.iHigh - range.iLow : 1;
    // Multiplying before dividing keeps the precision: at position 3 of 0..9, a client 319 pixels
    // wide is filled to 319 * 3 / 9 = 106. The clamp keeps the fill inside the bar.
    int filled = client.right * std::clamp(position - range.iLow, 0, span) / span;

    HBRUSH track = ::CreateSolidBrush(kSkinTrackColor);
    HBRUSH done = ::CreateSolidBrush(kSkinAccentColor);
    HBRUSH frame = ::CreateSolidBrush(kSkinFrameColor);
    ::FillRect(dc, &client, track);
    RECT progress{client.left, client.top, filled, client.bottom};
    ::FillRect(dc, &progress, done);
    ::FrameRect(dc, &client, frame);
    ::DeleteObject(track);
    ::DeleteObject(done);
    ::DeleteObject(frame);
    ::EndPaint(bar, &paint);
    return 0;
}

// Answers the colour messages with a brush instead of a plain TRUE, as Windows paints the
// background with the returned handle.
INT_PTR CALLBACK StartupProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_INITDIALOG: {
            LayOut(dialog);
            HWND bar = ::GetDlgItem(dialog, IDC_PROGRESS_BAR);
            ::SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 9));
            ::SendMessageA(bar, PBM_SETSTEP, 1, 0);
            ::SetWindowSubclass(bar, PaintProgressBar, 0, 0);
            return TRUE;
        }
        case WM_LBUTTONDOWN:
            // Dragged by any spot, as if its caption had been grabbed.
            ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEALL)));
            ::SendMessageA(dialog, WM_NCLBUTTONDOWN, HTCAPTION, lParam);
            return TRUE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, kSkinTextColor);
            ::SetBkMode(dc, TRANSPARENT);
            if (message == WM_CTLCOLORSTATIC) {
                // Keep the texture continuous across the control's edge.
                RECT r;
                ::GetWindowRect(reinterpret_cast<HWND>(lParam), &r);
                ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
                ::SetBrushOrgEx(dc, -r.left, -r.top, nullptr);
            }
            // For a control at (8, 268) the origin set above is (-8, -268), so its first pixel
            // takes the same texture pixel as the dialog at that spot. The black fallback still
            // contrasts with the light text.
            return reinterpret_cast<INT_PTR>(g_textureBrush ? g_textureBrush
                                                            : ::GetStockObject(BLACK_BRUSH));
        }
        case WM_DESTROY:
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

HWND CreateStartupProgressDialog(HINSTANCE programInstance)
{
    if (!g_textureBrush) {
        if (HBITMAP texture = ::LoadBitmapA(programInstance, MAKEINTRESOURCEA(IDB_TEXTURE))) {
            // The pattern brush keeps its own copy of the picture, so the bitmap can be deleted
            // right away.
            g_textureBrush = ::CreatePatternBrush(texture);
            ::DeleteObject(texture);
        }
    }
    HWND dialog = ::CreateDialogParamA(programInstance, MAKEINTRESOURCEA(IDD_STARTUP_PROGRESS),
                                       nullptr, StartupProgressProc, 0);
    if (dialog) {
        ::ShowWindow(dialog, SW_SHOWNORMAL);
        ::RedrawWindow(dialog, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    return dialog;
}

}  // namespace satlyx::viewer
