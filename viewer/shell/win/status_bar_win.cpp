/*
 * Keeps the status bar's texts and part widths current and turns clicks on it into actions. Each
 * new text goes through SetStatusBarText, which stores and measures it and moves the part edges
 * when the needed width changed; clicks are matched against those same edges. Timer ticks feed
 * readings to a shared meter and show its texts, while a timeshift text can cover the
 * resynchronisation count. CreateStatusBar has to come first, since it stores the bar's handle and
 * the reader that the other functions use.
 */
#include "viewer/shell/win/status_bar_win.h"

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "viewer/shell/skin/skin_rules.h"
#include "viewer/shell/status/status_bar_model.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/shell_state_win.h"
#include "viewer/shell/win/volume_dialog_win.h"

namespace satlyx::viewer {

namespace {

constexpr UINT kStatusBarId = 1;
constexpr int kBitratesParameter = 14;
constexpr int kSyncStateParameter = 12;
constexpr int kMessageVideoMaximum = 17;
constexpr int kMessageAudioMaximum = 18;
// Yes and No buttons with No preselected, so a stray Enter keeps the maxima.
constexpr UINT kStyleYesNoDefaultNo = 0x104;

constexpr UINT WM_SHOWCHANNELMENU = 0x8002;
constexpr UINT WM_SHOWVIDEOMENU = 0x8003;
constexpr UINT WM_SHOWAUDIOMENU = 0x8004;

// Each part's text beside its borders: the control draws a frame and a few pixels of space on
// either side of the text.
constexpr int kPartTextMargin = 8;

// Shared by the timer, which feeds it, and the maximum clicks, which show and reset its values.
BitrateMeter g_meter;
// Set when the bar is created.
CaptureParameterReader g_readCaptureParameter = nullptr;
// The texts as last shown, including the position prefix, kept so that every part can be measured
// again after a size change.
std::array<std::string, kStatusBarPartCount> g_texts;
std::array<int, kStatusBarPartCount> g_needed{};
// The edges of the current layout; clicks are resolved against them, so they must match what the
// control was given.
std::array<int, kStatusBarPartCount> g_edges = kStatusBarPartRightEdges;
// What part 4 shows instead of the count while not empty, and the count's last text; what
// part 0 shows in front of the service, and the service's text.
std::string g_timeshiftText;
std::string g_resyncText;
std::string g_positionText;
std::string g_serviceText;

// The pixels the part needs for its current text and the widest it shows, in the bar's font.
int NeededWidth(HDC dc, int part)
{
    int widest = 0;
    // Measuring the widest expected text as well keeps the edges still during ordinary changes. If
    // that text takes 60 pixels, a 40-pixel text needs 60 + 8 = 68, and only one wider than 60
    // asks for more.
    for (std::string_view text : {std::string_view(g_texts[static_cast<size_t>(part)]),
                                  WidestStatusTexts()[static_cast<size_t>(part)]}) {
        SIZE size{};
        // A text that cannot be measured adds nothing, leaving at least the margin as the result.
        if (::GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size)) {
            widest = std::max(widest, static_cast<int>(size.cx));
        }
    }
    return widest + kPartTextMargin;
}

// Measures the parts in `only` (all when -1); true when a need changed.
bool MeasureParts(HWND bar, int only)
{
    HDC dc = ::GetDC(bar);
    if (!dc) return false;
    auto font = reinterpret_cast<HFONT>(::SendMessageA(bar, WM_GETFONT, 0, 0));
    // WM_GETFONT answers null while the control uses the system font; the stock GUI font is
    // measured then. The earlier font is selected again before the DC is released.
    HGDIOBJ previous = ::SelectObject(dc, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    bool changed = false;
    for (int part = 0; part < kStatusBarPartCount; ++part) {
        if (only >= 0 && part != only) continue;
        int needed = NeededWidth(dc, part);
        // Compared before the new need is stored, and accumulated, so one changed part is enough
        // to report true.
        changed = changed || needed != g_needed[static_cast<size_t>(part)];
        g_needed[static_cast<size_t>(part)] = needed;
    }
    ::SelectObject(dc, previous);
    ::ReleaseDC(bar, dc);
    return changed;
}

// Turns the stored needs into edges for the bar's present width. `always` sends them even when
// they equal g_edges, which creation needs because g_edges starts from defaults while the control
// was given its parts from another table.
void ApplyPartLayout(HWND bar, bool always)
{
    RECT client{};
    ::GetClientRect(bar, &client);
    auto edges = StatusBarPartLayout(g_needed, client.right - client.left);
    if (!always && edges == g_edges) return;
    g_edges = edges;
    // The last part runs to the end of the bar.
    auto parts = edges;
    // Only the copy for the control gets -1; g_edges keeps the real coordinate, which the click
    // lookup needs.
    parts.back() = -1;
    ::SendMessageA(bar, SB_SETPARTS, kStatusBarPartCount, reinterpret_cast<LPARAM>(parts.data()));
}

// Reuses the main window's keyboard handling for a click; the message is queued, so the action
// runs after the click handler has returned.
void PostKey(HWND window, WPARAM key)
{
    ::PostMessageA(window, WM_KEYDOWN, key, 0);
}

// Shows the maximum in the question and resets only on Yes. The whole meter goes to ResetMaxima,
// whichever maximum was asked about.
void AskToResetMaxima(HWND mainWindow, int messageId, int64_t maximum)
{
    int answer = ShowMessageWithArg(mainWindow, messageId, kMessageCaption, kStyleYesNoDefaultNo,
                                    MessageArgument(MaximumInKbit(maximum)));
    if (answer == kAnswerYes) ResetMaxima(g_meter);
}

}  // namespace

// Creates the bar without WS_VISIBLE, so it stays hidden until shown elsewhere. Returns 0 when
// creation fails, and the null handle then makes the other functions return early.
int CreateStatusBar(HWND mainWindow, CaptureParameterReader readCaptureParameter)
{
    g_readCaptureParameter = readCaptureParameter;
    ShellState& shell = Shell();
    HWND bar = ::CreateStatusWindowA(WS_CHILD, "StatusBar", mainWindow, kStatusBarId);
    // Stored before the texts are set, because SetStatusBarText fetches the bar from Shell()
    // again.
    shell.statusBar = bar;
    if (!bar) return 0;
    ::SendMessageA(bar, SB_SETPARTS, kStatusBarPartCount,
                   reinterpret_cast<LPARAM>(kStatusBarPartEdges.data()));
    auto texts = InitialStatusTexts(shell.settings.DeInterlacer.on, shell.WideFormat);
    for (int part = 0; part < kStatusBarPartCount; ++part) {
        SetStatusBarText(part, texts[static_cast<size_t>(part)]);
    }
    MeasureParts(bar, -1);
    ApplyPartLayout(bar, true);
    RECT r;
    ::GetWindowRect(bar, &r);
    return r.bottom - r.top;
}

void SetStatusBarText(int part, const std::string& given)
{
    HWND bar = Shell().statusBar;
    if (!bar) return;
    std::string text = given;
    if (part == kPartService) {
        // Stored without the prefix so that a new position can be put in front without piling up:
        // position "-5 " and service "News" show "-5 News", while "News" is kept.
        g_serviceText = given;
        text = g_positionText + given;
    }
    ::SendMessageA(bar, SB_SETTEXTA, static_cast<WPARAM>(part),
                   reinterpret_cast<LPARAM>(text.c_str()));
    // Guards the arrays below: a part number outside them is sent to the control but neither
    // stored nor measured.
    if (part < 0 || part >= kStatusBarPartCount) return;
    g_texts[static_cast<size_t>(part)] = text;
    // A text wider than its part (a long service name, more digits) moves the edges.
    if (MeasureParts(bar, part)) ApplyPartLayout(bar, false);
}

void LayOutStatusBarParts()
{
    HWND bar = Shell().statusBar;
    if (!bar) return;
    MeasureParts(bar, -1);
    ApplyPartLayout(bar, false);
    // The bar moved with the window's new size: every part is drawn again, also when the edges
    // stayed (Wine left the old picture in the first part).
    ::InvalidateRect(bar, nullptr, TRUE);
}

void ShowVolumeInStatusBar(int32_t volume)
{
    if (auto text = VolumeBarText(volume)) SetStatusBarText(kPartVolume, *text);
}

void ShowMutedInStatusBar()
{
    SetStatusBarText(kPartVolume, std::string(kMutedVolumeText));
}

// Each failed read leaves its optional empty, so the meter can tell "no answer" from a reading of
// zero. Without texts from the meter the bar stays as it is.
void OnStatusTimer()
{
    std::optional<BitrateReading> bitrates;
    std::optional<int64_t> resyncs;
    long long audio = 0;
    long long video = 0;
    if (g_readCaptureParameter && g_readCaptureParameter(kBitratesParameter, audio, video))
        bitrates = BitrateReading{audio, video};
    long long count = 0;
    long long syncStatus = 0;
    if (g_readCaptureParameter && g_readCaptureParameter(kSyncStateParameter, count, syncStatus))
        resyncs = count;
    auto texts = MeterTickWith(g_meter, bitrates, resyncs);
    if (!texts) return;
    SetStatusBarText(kPartAspect, std::string(AspectText(Shell().WideFormat)));
    // Remembered even while a timeshift text covers the part, so SetTimeshiftStatus can bring back
    // the latest count.
    g_resyncText = texts->resync;
    if (g_timeshiftText.empty()) SetStatusBarText(kPartResync, texts->resync);
    SetStatusBarText(kPartVideoBitrate, texts->video);
    SetStatusBarText(kPartAudioBitrate, texts->audio);
}

// Handles the two texts independently and skips unchanged ones, so repeated calls with the same
// values cause no redraw.
void SetTimeshiftStatus(const std::string& instead, const std::string& position)
{
    if (position != g_positionText) {
        // Must be set before the call below, which builds the part's text from it.
        g_positionText = position;
        SetStatusBarText(kPartService, g_serviceText);
    }
    if (instead == g_timeshiftText) return;
    g_timeshiftText = instead;
    if (!instead.empty()) {
        SetStatusBarText(kPartResync, instead);
    } else {
        // Before the first tick has delivered a count there is nothing to bring back, so the
        // part's initial text is used.
        const auto initial = InitialStatusTexts(false, false)[kPartResync];
        SetStatusBarText(kPartResync, g_resyncText.empty() ? initial : g_resyncText);
    }
}

// Ignores points that do not fall on the bar. Most actions are posted to the main window and run
// later; the volume dialog and the questions about the maxima run modally inside this call.
void OnStatusBarClick(HWND mainWindow, UINT buttonMessage, POINT clientPoint, bool busy)
{
    ShellState& shell = Shell();
    if (!shell.statusBar ||
        ::RealChildWindowFromPoint(mainWindow, clientPoint) != shell.statusBar) {
        return;
    }
    // Any message other than left or right button down counts as the middle button.
    StatusClickButton button = buttonMessage == WM_LBUTTONDOWN   ? StatusClickButton::Left
                               : buttonMessage == WM_RBUTTONDOWN ? StatusClickButton::Right
                                                                 : StatusClickButton::Middle;
    // Already in the main window's client coordinates, so forwarded button messages can carry it
    // unchanged.
    LPARAM position = MAKELPARAM(clientPoint.x, clientPoint.y);
    const StatusClickAction action =
        StatusBarClickAction(button, clientPoint.x, shell.layout.metrics.frameWidth, g_edges);
    if (busy && OpensModalWindow(action)) return;
    switch (action) {
        case StatusClickAction::ChannelMenu:
            ::PostMessageA(mainWindow, WM_SHOWCHANNELMENU, 0, 0);
            break;
        case StatusClickAction::VolumeDialog: {
            // The dialog is placed in screen coordinates, hence the cursor position instead of
            // clientPoint.
            POINT cursor;
            ::GetCursorPos(&cursor);
            ShowVolumeDialog(mainWindow, PackPoint(cursor.x, cursor.y));
            break;
        }
        case StatusClickAction::ToggleDeinterlacer:
            PostKey(mainWindow, 'D');
            break;
        case StatusClickAction::ToggleWideFormat:
            PostKey(mainWindow, VK_TAB);
            break;
        case StatusClickAction::Resynchronise:
            PostKey(mainWindow, 'R');
            break;
        case StatusClickAction::VideoMaximum:
            AskToResetMaxima(mainWindow, kMessageVideoMaximum, g_meter.maximumVideo);
            break;
        case StatusClickAction::AudioMaximum:
            AskToResetMaxima(mainWindow, kMessageAudioMaximum, g_meter.maximumAudio);
            break;
        case StatusClickAction::VideoMenu:
            ::PostMessageA(mainWindow, WM_SHOWVIDEOMENU, 0, 0);
            break;
        case StatusClickAction::AudioMenu:
            ::PostMessageA(mainWindow, WM_SHOWAUDIOMENU, 0, 0);
            break;
        case StatusClickAction::DragWindow:
            ::PostMessageA(mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, position);
            break;
        case StatusClickAction::QuickGuide:
            PostKey(mainWindow, 'Q');
            break;
        case StatusClickAction::ContextMenu:
            ::PostMessageA(mainWindow, WM_RBUTTONDOWN, MK_RBUTTON, position);
            break;
        case StatusClickAction::ToggleMute:
            ::PostMessageA(mainWindow, WM_MBUTTONDOWN, MK_MBUTTON, position);
            break;
    }
}

}  // namespace satlyx::viewer
