#include "viewer/shell/win/window_layout_win.h"

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/layout/window_geometry.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kSizeCommands[] = {IDM_SIZE_SMALL, IDM_SIZE_MEDIUM, IDM_SIZE_LARGE};

// Set when the main window is created.
VideoPlacer g_placeVideo = nullptr;

LayoutMetrics ReadMetrics()
{
    LayoutMetrics m;
    m.frameWidth = 2 * (::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXBORDER));
    m.frameHeight = 2 * (::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYBORDER));
    m.screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    m.screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    m.virtualWidth = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    m.virtualHeight = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return m;
}

void CheckMenuCommand(int command, bool checked)
{
    if (HMENU menu = Viewer().ContextMenu) {
        ::CheckMenuItem(menu, static_cast<UINT>(command),
                        MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

// Checks the size command of `preset` and clears the others; 0 clears all three.
void CheckSizePreset(int preset)
{
    for (int i = 0; i < 3; ++i) CheckMenuCommand(kSizeCommands[i], preset == i + 1);
}

// Menu 1 from the ResourceModule; its owner-drawn look is added by the commands.
void LoadContextMenu()
{
    ViewerState& viewer = Viewer();
    if (HMENU menu = ::LoadMenuA(viewer.ResourceModule, MAKEINTRESOURCEA(IDM_CONTEXT_MENU))) {
        viewer.ContextMenu = ::GetSubMenu(menu, 0);
    }
}

void PlaceVideo()
{
    const ViewerState& viewer = Viewer();
    const MainWindowLayout& layout = viewer.layout;
    if (!g_placeVideo) return;
    g_placeVideo(layout.windowWidth, layout.windowHeight,
                 StatusBarCounts(viewer.settings.StatusBar.on, layout.fullScreen));
}

void ResizeInPlace(HWND window)
{
    const MainWindowLayout& layout = Viewer().layout;
    ::SetWindowPos(window, nullptr, 0, 0, layout.windowWidth, layout.windowHeight,
                   SWP_NOMOVE | SWP_NOZORDER);
}

LayoutRect FromRect(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

void ToRect(const LayoutRect& from, RECT& r)
{
    r = {from.left, from.top, from.right, from.bottom};
}

}  // namespace

void OnMainWindowCreate(HWND window, VideoPlacer placeVideo,
                        CaptureParameterReader readCaptureParameter)
{
    g_placeVideo = placeVideo;
    ViewerState& viewer = Viewer();
    MainWindowLayout& layout = viewer.layout;
    layout.metrics = ReadMetrics();
    LayoutSize size = PresetWindowSize(viewer.settings.WindowSizeIndex, layout.metrics, false, 0);
    layout.windowWidth = size.width;
    layout.windowHeight = size.height;

    layout.statusBarHeight = CreateStatusBar(window, readCaptureParameter);
    LoadContextMenu();
    if (viewer.settings.StatusBar.on) {
        // Switched on again by the command, which shows the bar and adds its height.
        viewer.settings.StatusBar.Set(false);
        ShowStatusBar(window);
    }
    ApplyWindowSize(window, viewer.settings.WindowSizeIndex);

    if (viewer.settings.WindowPosition != kNoWindowPosition) {
        RestoredPosition restored =
            RestoreWindowPosition(viewer.settings.WindowPosition,
                                  {layout.windowWidth, layout.windowHeight}, layout.metrics);
        ::SetWindowPos(window, nullptr, restored.point.x, restored.point.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
        viewer.settings.WindowPosition = restored.packed;
    }
}

void ApplyWindowSize(HWND window, int preset)
{
    ViewerState& viewer = Viewer();
    MainWindowLayout& layout = viewer.layout;
    const SizePreset& chosen = PresetOf(preset);
    LayoutSize size = PresetWindowSize(chosen.number, layout.metrics, viewer.settings.StatusBar.on,
                                       layout.statusBarHeight);
    layout.windowWidth = size.width;
    layout.windowHeight = size.height;
    SetText(viewer.settings.WindowSize, chosen.text);
    RECT current;
    ::GetWindowRect(window, &current);
    LayoutPoint at = CenteredPresetPosition(current.left, size, layout.metrics);
    ::MoveWindow(window, at.x, at.y, size.width, size.height, TRUE);
    CheckSizePreset(chosen.number);
}

void ShowStatusBar(HWND window)
{
    ViewerState& viewer = Viewer();
    if (viewer.settings.StatusBar.on) return;
    viewer.settings.StatusBar.Set(true);
    CheckMenuCommand(IDM_STATUS_BAR_ON, true);
    CheckMenuCommand(IDM_STATUS_BAR_OFF, false);
    ::ShowWindow(viewer.statusBar, SW_SHOW);
    ::SetTimer(window, kStatusTimerId, kStatusTimerMs, nullptr);
    StatusBarSwitch change = StatusBarOnSize(viewer.layout);
    viewer.layout.windowHeight = change.windowHeight;
    if (change.applyLargestPreset) {
        ::PostMessageA(window, WM_KEYDOWN, '7', 0);
    } else {
        ResizeInPlace(window);
    }
}

void HideStatusBar(HWND window)
{
    ViewerState& viewer = Viewer();
    if (!viewer.settings.StatusBar.on) return;
    viewer.settings.StatusBar.Set(false);
    CheckMenuCommand(IDM_STATUS_BAR_ON, false);
    CheckMenuCommand(IDM_STATUS_BAR_OFF, true);
    ::ShowWindow(viewer.statusBar, SW_HIDE);
    ::KillTimer(window, kStatusTimerId);
    viewer.layout.windowHeight = StatusBarOffHeight(viewer.layout);
    ResizeInPlace(window);
}

void ToggleFullScreenMode(HWND window)
{
    ViewerState& viewer = Viewer();
    FullScreenChange change =
        ToggleFullScreen(viewer.layout.fullScreen, viewer.settings.StatusBar.on);
    viewer.layout.fullScreen = change.fullScreen;
    LONG_PTR style = ::GetWindowLongPtrA(window, GWL_STYLE);
    LONG_PTR exStyle = ::GetWindowLongPtrA(window, GWL_EXSTYLE);
    if (change.fullScreen) {
        RECT r;
        ::GetWindowRect(window, &r);
        viewer.layout.windowedCorner = {r.left, r.top};
        ::SetWindowLongPtrA(window, GWL_EXSTYLE,
                            exStyle & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE));
        ::SetWindowLongPtrA(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_DLGFRAME));
        ::SendMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    } else {
        ::SetWindowLongPtrA(window, GWL_EXSTYLE, exStyle | WS_EX_CLIENTEDGE);
        ::SetWindowLongPtrA(window, GWL_STYLE, style | WS_DLGFRAME);
        ::SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    ::ShowCursor(change.showCursor ? TRUE : FALSE);
    if (change.stopTimer) ::KillTimer(window, kStatusTimerId);
    if (change.startTimer) ::SetTimer(window, kStatusTimerId, kStatusTimerMs, nullptr);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

bool IsFullScreen()
{
    return Viewer().layout.fullScreen;
}

POINT WindowedPosition(HWND window)
{
    const MainWindowLayout& layout = Viewer().layout;
    if (layout.fullScreen) return {layout.windowedCorner.x, layout.windowedCorner.y};
    RECT r;
    ::GetWindowRect(window, &r);
    return {r.left, r.top};
}

void ToggleWideFormat(HWND window)
{
    ViewerState& viewer = Viewer();
    viewer.WideFormat = !viewer.WideFormat;
    RefreshVideoLayout(window);
    SetStatusBarText(kPartAspect, std::string(AspectText(viewer.WideFormat)));
}

void RefreshVideoLayout(HWND window)
{
    LayoutSize client = ClientSizeOf(Viewer().layout);
    ::SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width, client.height));
}

void OnSize(int clientWidth, int clientHeight)
{
    ViewerState& viewer = Viewer();
    ApplyClientSize(viewer.layout, clientWidth, clientHeight);
    if (viewer.statusBar && viewer.settings.StatusBar.on) {
        ::ShowWindow(viewer.statusBar, viewer.layout.fullScreen ? SW_HIDE : SW_SHOW);
    }
    PlaceVideo();
    if (viewer.statusBar) {
        ::SendMessageA(viewer.statusBar, WM_SIZE, 0, 0);
        LayOutStatusBarParts();
    }
}

void OnWindowPosChanged(HWND)
{
    if (!Viewer().closing) PlaceVideo();
}

void OnGetMinMaxInfo(MINMAXINFO& info)
{
    LayoutSize minimum = MinimumTrackSize(Viewer().layout.metrics);
    info.ptMinTrackSize = {minimum.width, minimum.height};
}

std::optional<LRESULT> OnNcHitTest(HWND window, LPARAM screenPoint)
{
    POINT p{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
    ::ScreenToClient(window, &p);
    RECT client;
    ::GetClientRect(window, &client);
    switch (HitTestCorner(p.x, p.y, client.right, client.bottom, Viewer().settings.StatusBar.on)) {
        case CornerHit::TopLeft:
            return HTTOPLEFT;
        case CornerHit::TopRight:
            return HTTOPRIGHT;
        case CornerHit::BottomRight:
            return HTBOTTOMRIGHT;
        case CornerHit::BottomLeft:
            return HTBOTTOMLEFT;
        case CornerHit::None:
            break;
    }
    return std::nullopt;
}

void OnSizing(HWND window, WPARAM edge, RECT& proposed)
{
    const ViewerState& viewer = Viewer();
    const LayoutMetrics& metrics = viewer.layout.metrics;
    LayoutRect r = KeepPictureAspect(FromRect(proposed), static_cast<SizingEdge>(edge), metrics);
    ToRect(r, proposed);
    if (viewer.settings.SnapDesktop.on) {
        ToRect(ShrinkBeyondVirtualScreen(r, metrics), proposed);
        ::SendMessageA(window, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    }
    CheckSizePreset(PresetOfPictureWidth(proposed.right - proposed.left - metrics.frameWidth));
}

void OnMoving(RECT& proposed)
{
    const ViewerState& viewer = Viewer();
    const LayoutMetrics& metrics = viewer.layout.metrics;
    ToRect(SnapToScreen(FromRect(proposed), viewer.settings.SnapDesktop.on, metrics.virtualWidth,
                        metrics.virtualHeight),
           proposed);
}

void OnPictureLeftButtonDown(HWND window)
{
    if (Viewer().layout.fullScreen) return;
    ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEALL)));
    DWORD at = ::GetMessagePos();
    ::DefWindowProcA(window, WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(at));
}

}  // namespace satlyx::viewer
