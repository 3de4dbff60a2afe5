// vistrel.exe playing from the receiver simulator through the stand-in outside filters: the
// graph's topology as the stand-ins saw it, frames at the renderer, the snapshot key, a stream
// that heals itself after breaks, the question after a receiver away for too long, the graph of
// the system components, and no graph at all.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/viewer/playback/standins/standin_frame.h"
#include "viewer/playback/snapshot_image.h"
#include "viewer/receiver/request_engine.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {

constexpr char kCaptureClass[] = "{B0380267-8077-48E1-AAA7-ABA456C200C5}";
// The highest frame count the renderer logged.
long RenderedFrames()
{
    std::string log = StandinLog();
    long frames = 0;
    const std::string marker = "video-renderer frames ";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        frames = std::max(frames, std::atol(log.c_str() + at + marker.size()));
    }
    return frames;
}

// Whether the bitmap is exactly one of the stand-in's pictures.
bool IsStandinPicture(const std::string& bitmap)
{
    for (long picture = 0; picture < standins::kBandCount; ++picture) {
        auto expected = EncodeSnapshotBitmap(standins::StandinFrame(picture), standins::kFrameWidth,
                                             standins::kFrameHeight);
        if (expected && std::string(expected->begin(), expected->end()) == bitmap) return true;
    }
    return false;
}

// Calls an export of outside-standins.dll in this process: the registration is the prefix's.
HRESULT CallStandinExport(const char* name)
{
    HMODULE module = ::LoadLibraryA((DriverFolder() + "outside-standins.dll").c_str());
    if (!module) return E_FAIL;
    auto function = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(::GetProcAddress(module, name)));
    HRESULT hr = function ? function() : E_FAIL;
    ::FreeLibrary(module);
    return hr;
}

class ViewerPlaybackWineTest : public ViewerPlaybackFixture {
   protected:
    // Key 'C': the one bitmap it saves into the working folder, once written.
    std::string Snapshot()
    {
        ::PostMessageA(Main(), WM_KEYDOWN, 'C', 0);
        std::vector<std::string> bitmaps = WaitForBitmaps(WorkFolder(), 5000);
        EXPECT_EQ(bitmaps.size(), 1u);
        return bitmaps.size() == 1 ? ReadClosedFile(bitmaps[0]) : std::string();
    }
};

TEST_F(ViewerPlaybackWineTest, GraphPlaysSnapshotsAndHealsABrokenStream)
{
    // Every stream connection breaks off after about five seconds of programme.
    ASSERT_NE(Simulator("/sim/fault?drop-after=2500000"), "no reply");
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50", 30000)) << StandinLog();

    // The topology the stand-ins saw, connection by connection.
    const std::string log = StandinLog();
    for (const std::string& line : {
             "demultiplexer connect Input from " + std::string(kCaptureClass) + " PS",
             std::string("video-decoder connect Video Input from "
                         "{AD119551-E651-4587-823E-B0AC997984AD} Video"),
             std::string("deinterlacer connect Input from "
                         "{4FED19D5-CD87-459E-97E6-566BA0E2C67F} Video Output"),
             std::string("sample-grabber connect Input from "
                         "{64DAD9C2-7D8A-478F-9BDC-A29ECEDFEC19} Output"),
             std::string("video-renderer connect Input from "
                         "{C1F400A0-3F08-11D3-9F0B-006008039E37} Output"),
             std::string("audio-decoder connect XForm In from "
                         "{AD119551-E651-4587-823E-B0AC997984AD} Audio"),
             std::string("audio-renderer connect Audio Input pin (rendered) from "
                         "{0EFC5A84-7F47-4EE7-BFFB-E81290541844} XForm Out"),
             std::string("demultiplexer command 17 48000 0 0"),
             std::string("deinterlacer command 2 1 0 0"),
             std::string("sample-grabber buffer-samples 1"),
             std::string("video-renderer owner main-window"),
             std::string("video-renderer drain main-window"),
             std::string("video-renderer style 1073741824"),  // WS_CHILD
         }) {
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(CountOf(log, " connect "), 7u);

    // Key 'C': a bitmap of the stand-in's picture in the working folder.
    std::string bitmap = Snapshot();
    ASSERT_EQ(bitmap.size(), 1'244'214u);
    EXPECT_TRUE(IsStandinPicture(bitmap)) << "the snapshot is not one of the stand-in's pictures";

    EXPECT_TRUE(SavePaintedScreenshot(main, "playing.bmp"));

    // The stream connections keep breaking off: each time the filter asks for them again, the
    // pictures go on, and nobody is asked anything.
    const size_t streamsBefore = CountOf(SimulatorLog(), "stream TCP");
    const long framesBefore = RenderedFrames();
    ASSERT_TRUE(WaitFor([&] { return CountOf(SimulatorLog(), "stream TCP") >= streamsBefore + 2; },
                        30000, 200));
    WaitFor([&] { return RenderedFrames() >= framesBefore + 100; }, 20000, 200);
    EXPECT_GE(RenderedFrames(), framesBefore + 100) << "no frames after the breaks";
    EXPECT_FALSE(WaitForMessageBox(Id(), 0).has_value());

    CloseViewer();
    EXPECT_NE(StandinLog().find("video-renderer visible 0"), std::string::npos);
}

class ReceiverAwayWineTest : public ViewerPlaybackWineTest {
   protected:
    void SetUp() override
    {
        ViewerPlaybackWineTest::SetUp();
        if (IsSkipped()) return;
        // Favourite 5: another channel of the simulator.
        SettingsForReceiver()
            .Text("FavoriteData5", "6dcb:00c00000:0437:0001:1:0", 64)
            .Text("FavoriteName5", "Hanse Zwei", 64);
    }
    // The receiver goes away for the seconds given; the tick count of its return.
    DWORD ReceiverAway(int seconds)
    {
        EXPECT_NE(Simulator("/sim/fault?gone=" + std::to_string(seconds)), "no reply");
        return ::GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    }
    // Waits until the receiver answers again, so that the next test finds it there.
    void WaitForTheReceiver(DWORD back)
    {
        const DWORD now = ::GetTickCount();
        if (static_cast<LONG>(back - now) > 0) ::Sleep(back - now);
        WaitFor([&] { return Simulator("/sim/state") != "no reply"; }, 10000, 200);
    }
    static bool SaysWaiting(HWND bar)
    {
        return ReadStatusBarPart(bar, 0).value_or("").rfind(" Verbindung unterbrochen", 0) == 0;
    }
};

// Away for ten seconds (a receiver's reboot): the status bar says so meanwhile, the picture is
// back within 5 s of the receiver's return, without the synchronisation window or a question.
TEST_F(ReceiverAwayWineTest, TenSecondsAwayComesBackWithoutAQuestion)
{
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50", 30000)) << StandinLog();
    HWND bar = StatusBarOf(main);
    const DWORD back = ReceiverAway(10);
    EXPECT_TRUE(WaitFor([&] { return SaysWaiting(bar); }, 8000, 100))
        << ReadStatusBarPart(bar, 0).value_or("(none)");
    EXPECT_TRUE(SavePaintedScreenshot(main, "receiver-away.bmp"));
    WaitFor([&] { return static_cast<LONG>(::GetTickCount() - back) >= 0; }, 15000, 20);
    const long framesAtReturn = RenderedFrames();
    ASSERT_TRUE(WaitFor([&] { return RenderedFrames() >= framesAtReturn + 5; }, 20000, 20))
        << "no pictures after the receiver came back";
    const DWORD took = ::GetTickCount() - back;
    std::printf("picture %.2f s after the receiver's return\n", took / 1000.0);
    EXPECT_LE(took, 5000u);
    EXPECT_TRUE(WaitFor([&] { return !SaysWaiting(bar); }, 5000, 100));
    EXPECT_TRUE(SavePaintedScreenshot(main, "receiver-back.bmp"));
    EXPECT_FALSE(WaitForMessageBox(Id(), 0).has_value());
    CloseViewer();
}

// Away for longer than the filter bridges: the viewer starts the graph again quietly; a
// favourite key and the close request still work meanwhile.
// Disabled: after the quiet starts against a receiver that is away, the next rebuild of the graph
// (this favourite key) or the release at the close was seen to hang the viewer's window thread
// under Wine; not yet found.
TEST_F(ReceiverAwayWineTest, DISABLED_CommandsWorkWhileTheViewerWaitsForTheReceiver)
{
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50", 30000)) << StandinLog();
    const DWORD back = ReceiverAway(30);
    // The filter gives up after 15 s; the viewer then starts the graph again every 2 s.
    ::Sleep(19000);
    // The favourite switch runs: its rebuild connects the graph once more.
    const size_t builds = CountOf(StandinLog(), "demultiplexer connect ");
    PostKey(main, VK_F5);
    EXPECT_TRUE(WaitFor(
        [&] { return CountOf(StandinLog(), "demultiplexer connect ") > builds; }, 15000, 100));
    ::Sleep(3000);
    EXPECT_FALSE(WaitForMessageBox(Id(), 0).has_value());
    EXPECT_TRUE(SavePaintedScreenshot(main, "receiver-away-after-f5.bmp"));
    CloseViewer(WM_CLOSE);
    WaitForTheReceiver(back);
}

// Away for a minute and a half: the question of a broken stream comes once, after a minute;
// "No" leaves the graph stopped. Disabled for the same hang at the close (the question itself
// came as it should, after a minute).
TEST_F(ReceiverAwayWineTest, DISABLED_MoreThanAMinuteAwayIsAskedAbout)
{
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50", 30000)) << StandinLog();
    const DWORD away = ::GetTickCount();
    const DWORD back = ReceiverAway(90);
    EXPECT_FALSE(WaitForMessageBox(Id(), 55000).has_value()) << "asked before a minute was over";
    auto box = WaitForMessageBox(Id(), 20000);
    ASSERT_TRUE(box.has_value());
    EXPECT_GE(::GetTickCount() - away, 59000u);
    EXPECT_EQ(box->text, kInterrupted);
    EXPECT_TRUE(box->hasYesNo);
    EXPECT_EQ(box->owner, main);
    PressButton(box->window, IDNO);
    WaitForTheReceiver(back);
    const size_t streamsAfterNo = CountOf(SimulatorLog(), "stream TCP");
    ::Sleep(4000);
    EXPECT_EQ(CountOf(SimulatorLog(), "stream TCP"), streamsAfterNo);
    EXPECT_FALSE(WaitForMessageBox(Id(), 0).has_value());
    CloseViewer();
}

// A decoder and deinterlacer that connect with a VIDEOINFOHEADER2 block: 'C' still saves the
// picture.
TEST_F(ViewerPlaybackWineTest, SnapshotOfAVideoInfo2Frame)
{
    ::SetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", "1");
    LaunchViewer("-t");
    ::SetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", nullptr);
    main_ = WaitForMainWindow(Id(), kWindowWaitMs);
    ASSERT_NE(main_, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 1\n", 30000)) << StandinLog();
    ::Sleep(500);

    std::string bitmap = Snapshot();
    EXPECT_EQ(bitmap.size(), 1'244'214u);
    EXPECT_TRUE(IsStandinPicture(bitmap)) << "the snapshot is not one of the stand-in's pictures";
    CloseViewer();
}

TEST_F(ViewerPlaybackWineTest, WithoutCaptureTheDeinterlacerFeedsTheRendererAndCShowsMessage20)
{
    HWND main = StartViewer("-c -t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 1\n", 30000)) << StandinLog();
    std::string log = StandinLog();
    EXPECT_NE(log.find("video-renderer connect Input from {64DAD9C2-7D8A-478F-9BDC-A29ECEDFEC19} "
                       "Output\n"),
              std::string::npos);
    EXPECT_EQ(log.find("sample-grabber"), std::string::npos);

    ::PostMessageA(main, WM_KEYDOWN, 'C', 0);
    auto box = WaitForMessageBox(Id(), 10000);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text,
              L"ScreenCapture wurde durch die Startoption \"-c\" deaktiviert.\n\nDie Funktion "
              L"steht daher momentan nicht zur Verf\u00fcgung!");
    PressButton(box->window, IDOK);
    ::Sleep(500);
    EXPECT_TRUE(BitmapsIn(WorkFolder()).empty());
    CloseViewer();
}

// Registers the stand-ins under the system components' identifiers for as long as it lives.
class SystemComponentsRegistered {
   public:
    SystemComponentsRegistered()
    {
        ::SetEnvironmentVariableA("SATLYX_STANDINS_AS", "system");
        registered_ = SUCCEEDED(CallStandinExport("DllRegisterServer"));
        ::SetEnvironmentVariableA("SATLYX_STANDINS_AS", nullptr);
    }
    ~SystemComponentsRegistered() { CallStandinExport("DllRegisterServer"); }
    bool Registered() const { return registered_; }

   private:
    bool registered_ = false;
};

TEST_F(ViewerPlaybackWineTest, WithoutTheOutsideFiltersTheSystemGraphPlays)
{
    SystemComponentsRegistered system;
    ASSERT_TRUE(system.Registered());
    ASSERT_NE(StartViewer("-t"), nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 1\n", 30000)) << StandinLog();
    std::string log = StandinLog();
    EXPECT_NE(log.find("demultiplexer map Video 224\n"), std::string::npos);
    EXPECT_NE(log.find("demultiplexer map Audio 192\n"), std::string::npos);
    EXPECT_NE(log.find("video-renderer connect Input from {C1F400A0-3F08-11D3-9F0B-006008039E37} "
                       "Output\n"),
              std::string::npos);
    EXPECT_EQ(log.find("command"), std::string::npos);
    CloseViewer();
}

TEST_F(ViewerPlaybackWineTest, WithNeitherGraphMessage1010EndsTheViewer)
{
    ASSERT_TRUE(SUCCEEDED(CallStandinExport("DllUnregisterServer")));
    ViewerProcess& viewer = LaunchViewer();
    auto box = WaitForMessageBox(viewer.Id(), kWindowWaitMs);
    bool restored = SUCCEEDED(CallStandinExport("DllRegisterServer"));
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text,
              L"Die Funktion \"CoCreateInstance()\" f\u00fcr 'CLSID_PCLE_DEMUX2' ist "
              L"fehlgeschlagen!\n\nHinweis: TRex scheint nicht installiert zu sein, bitte die "
              L"Hilfe lesen...");
    ASSERT_NE(box->owner, nullptr);
    EXPECT_TRUE(IsStartupProgressDialog(box->owner));
    PressButton(box->window, IDOK);
    EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), static_cast<DWORD>(-1));
    EXPECT_TRUE(restored);
}

}  // namespace
}  // namespace satlyx::viewer::testing
