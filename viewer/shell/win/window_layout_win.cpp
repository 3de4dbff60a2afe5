/*
 * Turns window messages and menu commands into size, position and style changes of the main
 * window. The handlers read and write one shared ShellState; the sums are left to the layout
 * functions, and their results go into its layout member before Win32 is called. That order
 * matters because resizing calls send WM_SIZE back to the window at once. OnMainWindowCreate has
 * to run first, since it fills the metrics, the status bar height and the video callback that the
 * later handlers depend on.
 */
#include "viewer/shell/win/window_layout_win.h"

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/layout/window_geometry.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/shell_state_win.h"
#include "viewer/shell/win/status_bar_win.h"

namespace satlyx::viewer {

namespace {

// Ordered by preset: index 0 belongs to preset 1, which CheckSizePreset relies on.
constexpr int kSizeCommands[] = {IDM_SIZE_SMALL, IDM_SIZE_MEDIUM, IDM_SIZE_LARGE};

// Set when the main window is created.
VideoPlacer g_placeVideo = nullptr;

// Frame and border are counted twice, for both opposite sides: a frame of 4 and a border of 1 give
// 2 * (4 + 1) = 10.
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

// Does nothing while ContextMenu is null, so callers need not check whether the menu was loaded.
void CheckMenuCommand(int command, bool checked)
{
    if (HMENU menu = Shell().ContextMenu) {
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
    ShellState& shell = Shell();
    // A menu resource loads as a menu bar; its first submenu is the popup that ContextMenu keeps.
    if (HMENU menu = ::LoadMenuA(shell.ResourceModule, MAKEINTRESOURCEA(IDM_CONTEXT_MENU))) {
        shell.ContextMenu = ::GetSubMenu(menu, 0);
    }
}

void PlaceVideo()
{
    const ShellState& shell = Shell();
    const MainWindowLayout& layout = shell.layout;
    // Size messages can arrive before OnMainWindowCreate has stored the callback.
    if (!g_placeVideo) return;
    g_placeVideo(layout.windowWidth, layout.windowHeight,
                 StatusBarCounts(shell.settings.StatusBar.on, layout.fullScreen));
}

// Takes the size from the layout, so callers must store the new height there first.
void ResizeInPlace(HWND window)
{
    const MainWindowLayout& layout = Shell().layout;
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
    ShellState& shell = Shell();
    MainWindowLayout& layout = shell.layout;
    layout.metrics = ReadMetrics();
    // Sized without a bar, as none exists yet; ShowStatusBar adds the height below.
    LayoutSize size = PresetWindowSize(shell.settings.WindowSizeIndex, layout.metrics, false, 0);
    layout.windowWidth = size.width;
    layout.windowHeight = size.height;

    layout.statusBarHeight = CreateStatusBar(window, readCaptureParameter);
    // Must come before ShowStatusBar and ApplyWindowSize, which set check marks in this menu.
    LoadContextMenu();
    // The saved "on" has to be cleared first: ShowStatusBar returns early when the flag is set,
    // and the bar would get neither its timer nor its height.
    if (shell.settings.StatusBar.on) {
        // Switched on again by the command, which shows the bar and adds its height.
        shell.settings.StatusBar.Set(false);
        ShowStatusBar(window);
    }
    ApplyWindowSize(window, shell.settings.WindowSizeIndex);

    // Comes after ApplyWindowSize, which centres the window and would otherwise overwrite the
    // saved position; the final size is also needed here.
    if (shell.settings.WindowPosition != kNoWindowPosition) {
        RestoredPosition restored =
            RestoreWindowPosition(shell.settings.WindowPosition,
                                  {layout.windowWidth, layout.windowHeight}, layout.metrics);
        ::SetWindowPos(window, nullptr, restored.point.x, restored.point.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
        shell.settings.WindowPosition = restored.packed;
    }
}

void ApplyWindowSize(HWND window, int preset)
{
    ShellState& shell = Shell();
    MainWindowLayout& layout = shell.layout;
    // From here on chosen.number replaces the argument, so size, text and check mark agree on the
    // preset that PresetOf picked.
    const SizePreset& chosen = PresetOf(preset);
    LayoutSize size = PresetWindowSize(chosen.number, layout.metrics, shell.settings.StatusBar.on,
                                       layout.statusBarHeight);
    layout.windowWidth = size.width;
    layout.windowHeight = size.height;
    SetText(shell.settings.WindowSize, chosen.text);
    RECT current;
    ::GetWindowRect(window, &current);
    LayoutPoint at = CenteredPresetPosition(current.left, size, layout.metrics);
    ::MoveWindow(window, at.x, at.y, size.width, size.height, TRUE);
    CheckSizePreset(chosen.number);
}

void ShowStatusBar(HWND window)
{
    ShellState& shell = Shell();
    // Keeps a repeated command from adding the bar's height twice.
    if (shell.settings.StatusBar.on) return;
    shell.settings.StatusBar.Set(true);
    CheckMenuCommand(IDM_STATUS_BAR_ON, true);
    CheckMenuCommand(IDM_STATUS_BAR_OFF, false);
    ::ShowWindow(shell.statusBar, SW_SHOW);
    ::SetTimer(window, kStatusTimerId, kStatusTimerMs, nullptr);
    // Either the window grows in place, or the key press is posted and handled after this function
    // has returned, with no resize here.
    StatusBarSwitch change = StatusBarOnSize(shell.layout);
    shell.layout.windowHeight = change.windowHeight;
    if (change.applyLargestPreset) {
        ::PostMessageA(window, WM_KEYDOWN, '7', 0);
    } else {
        ResizeInPlace(window);
    }
}

void HideStatusBar(HWND window)
{
    ShellState& shell = Shell();
    if (!shell.settings.StatusBar.on) return;
    shell.settings.StatusBar.Set(false);
    CheckMenuCommand(IDM_STATUS_BAR_ON, false);
    CheckMenuCommand(IDM_STATUS_BAR_OFF, true);
    ::ShowWindow(shell.statusBar, SW_HIDE);
    ::KillTimer(window, kStatusTimerId);
    // Unlike switching on, this has no preset case: the window is always resized in place.
    shell.layout.windowHeight = StatusBarOffHeight(shell.layout);
    ResizeInPlace(window);
}

void ToggleFullScreenMode(HWND window)
{
    ShellState& shell = Shell();
    FullScreenChange change =
        ToggleFullScreen(shell.layout.fullScreen, shell.settings.StatusBar.on);
    // Stored before the maximize or restore is sent, because the resulting WM_SIZE reaches OnSize
    // during that call, and OnSize picks the bar's visibility by this flag.
    shell.layout.fullScreen = change.fullScreen;
    LONG_PTR style = ::GetWindowLongPtrA(window, GWL_STYLE);
    LONG_PTR exStyle = ::GetWindowLongPtrA(window, GWL_EXSTYLE);
    // Just the two border bits change; other styles stay. ShowCursor below moves a counter, so
    // hides and shows must pair up. The closing SWP_FRAMECHANGED makes Windows apply the new frame
    // styles.
    if (change.fullScreen) {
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
    return Shell().layout.fullScreen;
}

void ToggleWideFormat(HWND window)
{
    ShellState& shell = Shell();
    // Flipped first, so the video placement and the status text both follow the new format.
    shell.WideFormat = !shell.WideFormat;
    RefreshVideoLayout(window);
    SetStatusBarText(kPartAspect, std::string(AspectText(shell.WideFormat)));
}

// Sends the window a WM_SIZE with its known client size, so the video takes the same path as after
// a real resize. Width goes in the low word, height in the high: 720 x 576 becomes 0x024002D0.
void RefreshVideoLayout(HWND window)
{
    LayoutSize client = ClientSizeOf(Shell().layout);
    ::SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width, client.height));
}

void OnSize(int clientWidth, int clientHeight)
{
    ShellState& shell = Shell();
    // Updates the layout before PlaceVideo reads it.
    ApplyClientSize(shell.layout, clientWidth, clientHeight);
    // Full screen hides the bar but leaves the setting on, so the bar returns with windowed mode.
    if (shell.statusBar && shell.settings.StatusBar.on) {
        ::ShowWindow(shell.statusBar, shell.layout.fullScreen ? SW_HIDE : SW_SHOW);
    }
    PlaceVideo();
    if (shell.statusBar) {
        ::SendMessageA(shell.statusBar, WM_SIZE, 0, 0);
        LayOutStatusBarParts();
    }
}

void OnWindowPosChanged(HWND)
{
    // No more video placement once closing has begun.
    if (!Shell().closing) PlaceVideo();
}

void OnGetMinMaxInfo(MINMAXINFO& info)
{
    LayoutSize minimum = MinimumTrackSize(Shell().layout.metrics);
    info.ptMinTrackSize = {minimum.width, minimum.height};
}

std::optional<LRESULT> OnNcHitTest(HWND window, LPARAM screenPoint)
{
    // The casts keep the sign: left of or above the primary screen coordinates are negative, and
    // 0xFFF6 must read as -10, not 65526.
    POINT p{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
    ::ScreenToClient(window, &p);
    RECT client;
    ::GetClientRect(window, &client);
    switch (HitTestCorner(p.x, p.y, client.right, client.bottom, Shell().settings.StatusBar.on)) {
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
    // No corner was hit, so the caller falls back to default handling.
    return std::nullopt;
}

void OnSizing(HWND window, WPARAM edge, RECT& proposed)
{
    const ShellState& shell = Shell();
    const LayoutMetrics& metrics = shell.layout.metrics;
    // The aspect correction comes first, and snapping then works on the corrected rectangle.
    LayoutRect r = KeepPictureAspect(FromRect(proposed), static_cast<SizingEdge>(edge), metrics);
    ToRect(r, proposed);
    // WM_MOVING is sent, not posted, so the handler can change this same rectangle before the
    // check mark below is chosen.
    if (shell.settings.SnapDesktop.on) {
        ToRect(ShrinkBeyondVirtualScreen(r, metrics), proposed);
        ::SendMessageA(window, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
    }
    // Measures the final rectangle without its frame: 730 wide with a frame of 10 is looked up as
    // 720.
    CheckSizePreset(PresetOfPictureWidth(proposed.right - proposed.left - metrics.frameWidth));
}

void OnMoving(RECT& proposed)
{
    const ShellState& shell = Shell();
    const LayoutMetrics& metrics = shell.layout.metrics;
    // Measured against the virtual desktop, which spans multiple monitors, not the primary screen.
    ToRect(SnapToScreen(FromRect(proposed), shell.settings.SnapDesktop.on, metrics.virtualWidth,
                        metrics.virtualHeight),
           proposed);
}

void OnPictureLeftButtonDown(HWND window)
{
    if (Shell().layout.fullScreen) return;
    ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZEALL)));
    // The caption message expects screen coordinates, which GetMessagePos supplies. Treating the
    // click as one on the caption makes Windows run its own move loop, which sends WM_MOVING
    // during the drag.
    DWORD at = ::GetMessagePos();
    ::DefWindowProcA(window, WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(at));
}

}  // namespace satlyx::viewer
