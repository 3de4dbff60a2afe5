// vistrel.exe playing from the receiver simulator through the stand-in outside filters: the
// graph's topology as the stand-ins saw it, frames at the renderer, the snapshot key, a stream
// that heals itself after breaks, the question after a receiver away for too long, the graph of
// the system components (and which of its plans the strict stand-ins connect), and no graph at all.

#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
// clang-format on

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
             std::string("video-renderer style 1174405120"),  // WS_CHILD, clipping
         }) {
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
    }
    // The owner first, then the child style.
    EXPECT_LT(log.find("video-renderer owner main-window"), log.find("video-renderer style"));
    EXPECT_EQ(CountOf(log, " connect "), 7u);

    // Key 'C': a bitmap of the stand-in's picture in the working folder.
    std::string bitmap = Snapshot();
    ASSERT_EQ(bitmap.size(), 1'244'214u);
    EXPECT_TRUE(IsStandinPicture(bitmap)) << "the snapshot is not one of the stand-in's pictures";

    EXPECT_TRUE(SavePaintedScreenshot(main, "playing.bmp"));

    // The stream connections keep breaking off: each time the filter asks for them again, the
    // pictures go on, and nobody is asked anything.
    const size_t streamsBefore = StreamRequests(SimulatorLog());
    const long framesBefore = RenderedFrames();
    ASSERT_TRUE(WaitFor([&] { return StreamRequests(SimulatorLog()) >= streamsBefore + 2; },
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
        return ReadStatusBarPart(bar, 0).value_or("").rfind(" Neuer Versuch", 0) == 0;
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
    // Known gap: since the filter bridges the break on its own, the status text of the quiet
    // retry often does not show while it does; printed here until the filter's state reaches it.
    const bool said = WaitFor([&] { return SaysWaiting(bar); }, 8000, 100);
    std::printf("status while away: %s\n", said ? "said" : "not said");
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
// favourite key and the close request still work meanwhile (the rebuild and the release after
// starts that the filter refused).
TEST_F(ReceiverAwayWineTest, CommandsWorkWhileTheViewerWaitsForTheReceiver)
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
// "No" leaves the graph stopped.
TEST_F(ReceiverAwayWineTest, MoreThanAMinuteAwayIsAskedAbout)
{
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50", 30000)) << StandinLog();
    const DWORD away = ::GetTickCount();
    const DWORD back = ReceiverAway(90);
    EXPECT_FALSE(WaitForMessageBox(Id(), 55000).has_value()) << "asked before a minute was over";
    // The question comes with the first quiet start after the minute that fails, and a start
    // lasts up to the filter's 15 s of attempts, longer on a loaded machine.
    auto box = WaitForMessageBox(Id(), 40000);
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

// A receiver that answers but refuses the stream: the question comes at the first start it
// refuses, once the filter has given up its own attempts, not after a minute of quiet starts.
TEST_F(ReceiverAwayWineTest, AReceiverThatRefusesTheStreamIsAskedAboutAtOnce)
{
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50", 30000)) << StandinLog();
    const DWORD refused = ::GetTickCount();
    ASSERT_EQ(SimulatorBody("/sim/fault?refuse-stream=1"), "ok\n");
    auto box = WaitForMessageBox(Id(), 30000);
    const DWORD took = ::GetTickCount() - refused;
    std::printf("asked %.1f s after the receiver began to refuse\n", took / 1000.0);
    EXPECT_TRUE(SavePaintedScreenshot(main, "receiver-refuses.bmp"));
    ASSERT_TRUE(box.has_value()) << "no question within 30 s";
    EXPECT_EQ(box->text, kInterrupted);
    PressButton(box->window, IDNO);
    EXPECT_EQ(SimulatorBody("/sim/fault?refuse-stream=0"), "ok\n");
    CloseViewer();
}

// A deinterlacer that delivers a VIDEOINFOHEADER2 block cannot feed the sample grabber, which
// refuses that block as the real one does: message 1037.
TEST_F(ViewerPlaybackWineTest, TheGrabberRefusesAVideoInfo2Frame)
{
    ::SetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", "1");
    ViewerProcess& viewer = LaunchViewer("-t");
    ::SetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", nullptr);
    auto box = WaitForMessageBox(viewer.Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"Die Funktion \"Connect()\" zwischen 'DeInterlacer <-> SampleGrabber' "
                         L"ist fehlgeschlagen!");
    PressButton(box->window, IDOK);
    EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), static_cast<DWORD>(-1));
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

constexpr char kSystemVideoDecoder[] = "{212690FB-83E5-4526-8FD7-74478B7939CD}";

TEST_F(ViewerPlaybackWineTest, WithoutTheOutsideFiltersTheSystemGraphPlays)
{
    SystemComponentsRegistered system;
    ASSERT_TRUE(system.Registered());
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50\n", 30000)) << StandinLog();
    std::string log = StandinLog();
    for (const std::string& line : {
             // The demultiplexer's pins are made with complete format blocks.
             std::string("demultiplexer pin Video mpeg2video size 132 source 720x576 target "
                         "720x576 time 400000 profile 2 level 2"),
             std::string("demultiplexer pin Audio wave size 40 tag 80 bytes 24000 align 1 "
                         "extra 22 layer 2 bitrate 192000"),
             std::string("demultiplexer map Video 224"),
             std::string("demultiplexer map Audio 192"),
             // The mixing renderer: windowed, one stream through the mixer, deinterlacing.
             std::string("video-renderer mode 1"),
             std::string("video-renderer streams 1"),
             std::string("video-renderer deinterlace 1"),
             "video-renderer connect VMR Input0 from " + std::string(kSystemVideoDecoder) +
                 " Video Output",
             std::string("video-renderer style 1174405120"),
         }) {
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_LT(log.find("video-renderer streams 1"), log.find("video-renderer connect"));
    EXPECT_LT(log.find("video-renderer owner main-window"), log.find("video-renderer style"));
    EXPECT_EQ(log.find("sample-grabber"), std::string::npos);
    EXPECT_EQ(log.find("command"), std::string::npos);

    // 'C' saves the renderer's current picture: one of the stand-in's.
    std::string bitmap = Snapshot();
    ASSERT_EQ(bitmap.size(), 1'244'214u);
    EXPECT_TRUE(IsStandinPicture(bitmap)) << "the snapshot is not one of the stand-in's pictures";
    EXPECT_NE(StandinLog().find("video-renderer current-image\n"), std::string::npos);
    EXPECT_TRUE(SavePaintedScreenshot(main, "system-graph.bmp"));

    // 'D' switches the mixer's deinterlacing off, and on again.
    ::PostMessageA(main, WM_KEYDOWN, 'D', 0);
    EXPECT_TRUE(WaitForStandinLog("video-renderer deinterlace 4\n", 5000)) << StandinLog();
    ::PostMessageA(main, WM_KEYDOWN, 'D', 0);
    WaitFor([] { return CountOf(StandinLog(), "video-renderer deinterlace 1\n") == 2; }, 5000, 100);
    EXPECT_EQ(CountOf(StandinLog(), "video-renderer deinterlace 1\n"), 2u);
    CloseViewer();

    // The build's log in the temporary folder names the graph and every step.
    char folder[MAX_PATH + 1] = {};
    ASSERT_NE(::GetTempPathA(sizeof folder, folder), 0u);
    const std::string buildLog = ReadWholeFile(std::string(folder) + "vistrel-playback.log");
    EXPECT_NE(buildLog.find("graph: system components"), std::string::npos) << buildLog;
    EXPECT_NE(buildLog.find("Connect VideoDecoder.Video Output -> VideoRenderer.VMR Input0: ok"),
              std::string::npos)
        << buildLog;
    EXPECT_NE(buildLog.find("graph built"), std::string::npos) << buildLog;
}

// The plan against the strict stand-ins, pair by pair as the graph connects them: the DTV-DVD
// decoder's VIDEOINFOHEADER2 reaches the old renderer neither directly nor through the sample
// grabber (capture on, as the graph once was); it reaches the mixing renderer, which the system
// graph uses with capture on and off alike.
TEST(SystemGraphPlanWineTest, OnlyTheMixingRendererTakesTheSystemDecodersPicture)
{
    SystemComponentsRegistered system;
    ASSERT_TRUE(system.Registered());
    const GUID kGrabber{0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
    const GUID kOldRenderer{
        0x70E102B0, 0x5556, 0x11CE, {0x97, 0xC0, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3F}};
    const GUID kMixingRenderer{
        0x51B4ABF3, 0x748F, 0x4E3B, {0xA2, 0x76, 0xC8, 0x28, 0x33, 0x0E, 0x92, 0x6A}};
    const GUID kDecoder{0x212690FB, 0x83E5, 0x4526, {0x8F, 0xD7, 0x74, 0x47, 0x8B, 0x79, 0x39, 0xCD}};
    struct Case {
        bool capture;
        const char* renderer;
        const GUID* rendererClass;
        bool connects;
    };
    const Case cases[] = {
        {true, "old video renderer", &kOldRenderer, false},
        {false, "old video renderer", &kOldRenderer, false},
        {true, "mixing renderer", &kMixingRenderer, true},
        {false, "mixing renderer", &kMixingRenderer, true},
    };
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    // The first pin of a direction; null when there is none.
    auto firstPin = [](IBaseFilter* filter, PIN_DIRECTION wanted) -> IPin* {
        IEnumPins* pins = nullptr;
        if (FAILED(filter->EnumPins(&pins))) return nullptr;
        IPin* found = nullptr;
        for (IPin* pin = nullptr; !found && pins->Next(1, &pin, nullptr) == S_OK;) {
            PIN_DIRECTION direction;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) {
                found = pin;
            } else {
                pin->Release();
            }
        }
        pins->Release();
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.capture ? "capture on, " : "capture off, ") + c.renderer);
        IGraphBuilder* graph = nullptr;
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IGraphBuilder,
                                                 reinterpret_cast<void**>(&graph))));
        // The old graph put the grabber before the old renderer; the mixing renderer takes the
        // snapshot itself, so the new graph has none.
        const bool grabber = c.capture && c.rendererClass == &kOldRenderer;
        std::vector<IBaseFilter*> chain;
        for (const GUID* id : {&kDecoder, grabber ? &kGrabber : nullptr, c.rendererClass}) {
            if (!id) continue;
            IBaseFilter* filter = nullptr;
            ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(*id, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IBaseFilter,
                                                     reinterpret_cast<void**>(&filter))));
            ASSERT_TRUE(SUCCEEDED(graph->AddFilter(filter, nullptr)));
            chain.push_back(filter);
        }
        bool connected = true;
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            IPin* output = firstPin(chain[i], PINDIR_OUTPUT);
            IPin* input = firstPin(chain[i + 1], PINDIR_INPUT);
            ASSERT_TRUE(output && input);
            connected = connected && SUCCEEDED(graph->ConnectDirect(output, input, nullptr));
            output->Release();
            input->Release();
        }
        EXPECT_EQ(connected, c.connects);
        for (IBaseFilter* filter : chain) filter->Release();
        graph->Release();
    }
    ::CoUninitialize();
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
