/*
 * Gives dialogs their common look and behaviour. A dialog procedure handles its own controls and
 * then returns SkinDialogProc, which draws the picture buttons, hands out the textured background
 * brush, turns a press on the dialog's surface into a caption drag and snaps the moving rectangle
 * to the screen. Pictures and button regions are loaded from the program's own module, while
 * settings, metrics and the main window are read from Shell(). The background brush is the one
 * object kept for the whole run; a button picture is loaded and freed with each drawing.
 */
#include "viewer/shell/win/dialog_skin_win.h"

#include "viewer/shell/layout/window_geometry.h"
#include "viewer/shell/skin/skin_rules.h"
#include "viewer/shell/win/shell_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kTextureBitmap = 2;
constexpr COLORREF kSkinText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kTransparentColor = RGB(0xFF, 0x00, 0xFF);
constexpr char kRegionType[] = "RGN";

// A window region from an "RGN" resource of the program; null when it is missing.
HRGN LoadRegion(int regionId)
{
    HMODULE program = Shell().programInstance;
    HRSRC found = ::FindResourceA(program, MAKEINTRESOURCEA(regionId), kRegionType);
    if (!found) return nullptr;
    HGLOBAL loaded = ::LoadResource(program, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    // The resource holds a ready RGNDATA block, so its size and bytes go in as they are. The
    // locked resource memory needs no release.
    return ::ExtCreateRegion(nullptr, ::SizeofResource(program, found),
                             static_cast<const RGNDATA*>(data));
}

// The owner-drawn buttons: the control's picture, pressed or not, with magenta transparent.
void DrawBitmapButton(const DRAWITEMSTRUCT& item)
{
    // ODS_SELECTED is set while the button is held down, and ButtonBitmapId turns the control id
    // and that state into the picture to load.
    int bitmapId =
        ButtonBitmapId(static_cast<int>(item.CtlID), (item.itemState & ODS_SELECTED) != 0);
    HBITMAP picture = ::LoadBitmapA(Shell().programInstance, MAKEINTRESOURCEA(bitmapId));
    if (!picture) return;
    LayoutSize size = ButtonBitmapSize(bitmapId);
    HDC memory = ::CreateCompatibleDC(item.hDC);
    // The previous bitmap is kept so that it can be selected back before the clean-up: a bitmap
    // can't be deleted while a device context still holds it.
    HGDIOBJ old = ::SelectObject(memory, picture);
    ::TransparentBlt(item.hDC, 0, 0, size.width, size.height, memory, 0, 0, size.width, size.height,
                     kTransparentColor);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(picture);
}

}  // namespace

HBRUSH SkinBackgroundBrush()
{
    // The lambda runs on the first call only, and later calls return the same handle. Callers must
    // not delete it, as controls and dialogs share it.
    static HBRUSH brush = [] {
        HBRUSH made = nullptr;
        if (HBITMAP texture =
                ::LoadBitmapA(Shell().programInstance, MAKEINTRESOURCEA(kTextureBitmap))) {
            made = ::CreatePatternBrush(texture);
            ::DeleteObject(texture);
        }
        // A missing texture leaves plain black, on which the white skin text stays readable.
        return made ? made : static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    }();
    return brush;
}

INT_PTR SkinControlColors(HWND dialog, HDC dc, HWND control)
{
    ::SetTextColor(dc, kSkinText);
    ::SetBkMode(dc, TRANSPARENT);
    // Shifts the brush origin by the control's place in the dialog. A control at (30, 20) gets the
    // origin (-30, -20), so its top left pixel shows the texture's point (30, 20), just as the
    // dialog would there. For the dialog itself the origin stays as it is.
    if (control && control != dialog) {
        RECT r;
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        ::SetBrushOrgEx(dc, -r.left, -r.top, nullptr);
    }
    return reinterpret_cast<INT_PTR>(SkinBackgroundBrush());
}

// The caption press starts the system's move loop, and SendMessageA returns only when the drag is
// over. During it the WM_MOVING messages reach SkinDialogProc, which does the snapping.
// GetMessagePos supplies the screen position packed as the message expects it.
void DragDialog(HWND dialog)
{
    ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEALL)));
    ::SendMessageA(dialog, WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(::GetMessagePos()));
}

void ApplyButtonRegions(int dialogId, HWND dialog)
{
    for (const ButtonRegion& shaped : ButtonRegionsOf(dialogId)) {
        HWND button = ::GetDlgItem(dialog, shaped.buttonId);
        if (!button) continue;
        // Each button owns its region; the system frees it with the button.
        if (HRGN region = LoadRegion(shaped.regionId)) {
            // The system takes the region over only when the call succeeds; after a failure it
            // still belongs to this code and is deleted here.
            if (!::SetWindowRgn(button, region, TRUE)) ::DeleteObject(region);
        }
    }
}

void CenterOverOwner(HWND dialog, HWND owner)
{
    const ShellState& shell = Shell();
    RECT ownerRect;
    RECT own;
    if (!::GetWindowRect(owner, &ownerRect) || !::GetWindowRect(dialog, &own)) return;
    // The bar's height counts only when the owner is the main window and the bar is switched on;
    // over other owners the height passed is 0.
    int statusBar =
        owner == shell.mainWindow && shell.settings.StatusBar.on ? shell.layout.statusBarHeight : 0;
    LayoutPoint at =
        CenteredOver({ownerRect.left, ownerRect.top, ownerRect.right, ownerRect.bottom},
                     own.right - own.left, own.bottom - own.top, statusBar);
    ::SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR SkinDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const ShellState& shell = Shell();
    switch (message) {
        case WM_DRAWITEM:
            DrawBitmapButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        // Wine fills an owner-drawn button with this brush before it draws the picture: without
        // the texture the picture's transparent corners show the system's button face.
        case WM_CTLCOLORBTN:
            // The brush itself is the result, so the value must reach the system unchanged through
            // the calling dialog procedure.
            return SkinControlColors(dialog, reinterpret_cast<HDC>(wParam),
                                     reinterpret_cast<HWND>(lParam));
        case WM_LBUTTONDOWN:
            DragDialog(dialog);
            return TRUE;
        case WM_MOVING: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            // Before the main window has read the metrics, the system's are used.
            const LayoutMetrics& m = shell.layout.metrics;
            int width = m.virtualWidth ? m.virtualWidth : ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
            int height = m.virtualHeight ? m.virtualHeight : ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
            LayoutRect snapped = SnapToScreen({r->left, r->top, r->right, r->bottom},
                                              shell.settings.SnapDesktop.on, width, height);
            *r = {snapped.left, snapped.top, snapped.right, snapped.bottom};
            // TRUE tells the system that the rectangle was changed and is to be used for the move.
            return TRUE;
        }
        case WM_MBUTTONDOWN:
        case WM_MOUSEWHEEL:
            // Muting and the volume steps work while a dialog has the focus.
            if (shell.mainWindow) ::PostMessageA(shell.mainWindow, message, wParam, lParam);
            return TRUE;
        case WM_SYSCOMMAND:
            // Other system commands, such as moving, get FALSE and so keep the system's default
            // handling.
            if (!IsCloseRequest(message, wParam)) return FALSE;
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace satlyx::viewer
