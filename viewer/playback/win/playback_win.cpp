// The playback's entry points: building, starting and releasing the graph, placing the
// video window and the capture filter's parameters.

#include "viewer/playback/win/playback_win.h"

#include <commctrl.h>

#include <cstdio>

#include "common/time/timeline.h"
#include "viewer/playback/timeshift_watch.h"
#include "viewer/playback/win/direct_show_framework_win.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

class ShellPlaybackMessages : public PlaybackMessages {
   public:
    void ShowStartupStep(int textId) override { viewer::ShowStartupStep(textId); }
    void ShowError(WindowHandle owner, int textId) override
    {
        ShowMessage(reinterpret_cast<HWND>(owner), textId, kMessageCaption, kStyleError);
    }
    void ShowErrorWithText(WindowHandle owner, int textId, const std::string& text) override
    {
        ShowMessageWithArg(reinterpret_cast<HWND>(owner), textId, kMessageCaption, kStyleError,
                           MessageArgument(text));
    }
    // "vistrel-playback.log" in the user's temporary folder, begun anew by each run, so that a
    // report from a PC says which graph was built and where it stopped.
    void Log(const std::string& line) override
    {
        char folder[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathA(sizeof folder, folder);
        if (length == 0 || length > MAX_PATH) return;
        const std::string path = std::string(folder) + "vistrel-playback.log";
        std::FILE* file = std::fopen(path.c_str(), started_ ? "a" : "w");
        if (!file) return;
        started_ = true;
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        std::fprintf(file, "%02d:%02d:%02d.%03d %s\n", now.wHour, now.wMinute, now.wSecond,
                     now.wMilliseconds, line.c_str());
        std::fclose(file);
    }

   private:
    bool started_ = false;
};

int FrameWidth()
{
    return 2 * (::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXBORDER));
}

int FrameHeight()
{
    return 2 * (::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYBORDER));
}

HWND FindStatusBar(HWND mainWindow)
{
    return ::FindWindowExA(mainWindow, nullptr, STATUSCLASSNAMEA, nullptr);
}

int StatusBarHeight(HWND mainWindow)
{
    HWND bar = FindStatusBar(mainWindow);
    if (!bar) return 0;
    RECT r;
    ::GetWindowRect(bar, &r);
    return r.bottom - r.top;
}

VideoPlacement PlacementFor(int width, int height, bool countStatusBar)
{
    ViewerState& viewer = Viewer();
    VideoPlacement placement;
    placement.windowWidth = width;
    placement.windowHeight = height;
    placement.frameWidth = FrameWidth();
    placement.frameHeight = FrameHeight();
    placement.statusBarHeight = countStatusBar ? StatusBarHeight(viewer.mainWindow) : 0;
    placement.wideFormat = viewer.WideFormat;
    return placement;
}

// The main window's size as it keeps it: the outer size in a window, the client size on the
// full screen (where the dialog frame is gone).
VideoPlacement CurrentPlacement()
{
    HWND main = Viewer().mainWindow;
    RECT r{};
    bool framed = (::GetWindowLongA(main, GWL_STYLE) & WS_DLGFRAME) != 0;
    if (framed) {
        ::GetWindowRect(main, &r);
    } else {
        ::GetClientRect(main, &r);
    }
    return PlacementFor(r.right - r.left, r.bottom - r.top,
                        Viewer().settings.StatusBar.on && framed);
}

GraphBuildOptions CurrentBuildOptions()
{
    ViewerState& viewer = Viewer();
    GraphBuildOptions options;
    options.captureEnabled = viewer.options.CaptureEnabled;
    options.alternativeAudioDecoder = viewer.options.AlternativeAudioDecoder;
    options.udpStreaming = viewer.options.UdpStreaming;
    options.deinterlacerOn = viewer.settings.DeInterlacer.on;
    options.address = std::string(TextOf(viewer.settings.Address));
    options.webPort = viewer.settings.WebPort;
    options.timeshiftMinutes = TimeshiftMinutesFor(viewer.settings.TimeshiftMinutes);
    options.placement = CurrentPlacement();
    options.mainWindow = reinterpret_cast<WindowHandle>(viewer.mainWindow);
    return options;
}

}  // namespace

PlaybackGraph& Playback()
{
    static DirectShowFramework framework;
    static ShellPlaybackMessages messages;
    static PlaybackGraph graph(framework, messages);
    return graph;
}

TransponderPids& CurrentTransponderPids()
{
    static TransponderPids pids;
    return pids;
}

bool BuildPlaybackGraph(HWND messageOwner)
{
    return Playback().Build(reinterpret_cast<WindowHandle>(messageOwner), CurrentBuildOptions());
}

bool CanKeepPlaybackGraph()
{
    return Playback().CanKeepFor(CurrentBuildOptions());
}

void StartPlayback()
{
    // The capture filter pumps messages while it starts: a break the graph reports meanwhile is
    // handled once the start is over, not by a stop in the middle of it.
    PlaybackRestart restart;
    timeline::Mark("run called");
    Playback().Run();
    timeline::Mark("run returned");
}

void ReleasePlaybackGraph()
{
    Playback().StopAndWait();
    Playback().Release();
}

void PlaceVideoWindow(int width, int height, bool countStatusBar)
{
    if (Viewer().closing) return;
    Playback().PlaceVideo(PlacementFor(width, height, countStatusBar));
}

bool GetCaptureParameter(int code, long long& first, long long& second)
{
    int64_t a = first;
    int64_t b = second;
    if (!Playback().GetCaptureParameter(code, a, b)) return false;
    first = a;
    second = b;
    return true;
}

bool SetPlaybackVolume(long volume)
{
    return Playback().SetVolume(volume);
}

}  // namespace satlyx::viewer
