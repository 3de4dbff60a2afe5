#include "viewer/shell/win/shell_hooks_win.h"

#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

void OnMainWindowCreate(HWND window)
{
    // Until the window layout exists: the stored picture size with a thin frame, centred.
    int preset = Viewer().settings.WindowSizeIndex;
    int pictureWidth = preset == 1 ? 192 : preset == 2 ? 384 : 768;
    int pictureHeight = pictureWidth * 3 / 4;
    int frameWidth = 2 * (::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXBORDER));
    int frameHeight = 2 * (::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYBORDER));
    int width = pictureWidth + frameWidth;
    int height = pictureHeight + frameHeight;
    ::MoveWindow(window, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, FALSE);
}

void RefreshVideoLayout(HWND window)
{
    RECT r;
    ::GetWindowRect(window, &r);
    int frameWidth = 2 * (::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXBORDER));
    int frameHeight = 2 * (::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYBORDER));
    ::SendMessageA(window, WM_SIZE, SIZE_RESTORED,
                   MAKELPARAM(r.right - r.left - frameWidth, r.bottom - r.top - frameHeight));
}

void SetStatusBarText(int, const std::string&) {}

void RebuildAudioMenu(HWND) {}

void ToggleMute(HWND) {}

bool HandleMainWindowKey(HWND, WPARAM)
{
    return false;
}

void ShowSettingsDialog(HWND) {}

void ApplyButtonRegions(int, HWND) {}

void DrawBitmapButton(const DRAWITEMSTRUCT&) {}

void CenterOverOwner(HWND, HWND) {}

bool HandleDialogSkinMessage(HWND, UINT, WPARAM, LPARAM, INT_PTR&)
{
    return false;
}

void OpenSyncDialog() {}

void CloseSyncDialog() {}

}  // namespace satlyx::viewer
