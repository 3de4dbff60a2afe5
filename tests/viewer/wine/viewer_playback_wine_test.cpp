// vistrel.exe playing from the receiver simulator through the stand-in outside filters: the
// graph's topology as the stand-ins saw it, frames at the renderer, the snapshot key, the
// question after a broken stream, the graph of the system components, and no graph at all.

#include <gtest/gtest.h>
#include <windows.h>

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
        auto expected = EncodeSnapshotBitmap(standins::StandinFrame(picture),
                                             standins::kFrameWidth, standins::kFrameHeight);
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

TEST_F(ViewerPlaybackWineTest, GraphPlaysSnapshotsAndAsksAfterABrokenStream)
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

    // The stream breaks off: exactly one question; "Yes" asks the receiver for the streams again.
    // (The capture filter notices a break only after its own wait.)
    auto box = WaitForMessageBox(Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, kInterrupted);
    EXPECT_TRUE(box->hasYesNo);
    EXPECT_EQ(box->owner, main);
    const size_t streamsBefore = StreamRequests(SimulatorLog());
    const long framesBefore = RenderedFrames();
    PressButton(box->window, IDYES);
    // The question answered must be gone before another is looked for.
    ASSERT_TRUE(WaitUntilGone(box->window, kWindowWaitMs));
    EXPECT_FALSE(WaitForMessageBox(Id(), 1000).has_value()) << "a second question";
    WaitFor([&] { return RenderedFrames() >= framesBefore + 50; }, 20000, 200);
    EXPECT_GE(RenderedFrames(), framesBefore + 50) << "no frames after resuming";
    EXPECT_GT(StreamRequests(SimulatorLog()), streamsBefore);

    // It breaks off again: "No" leaves the graph stopped, nothing is asked of the streams.
    box = WaitForMessageBox(Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, kInterrupted);
    PressButton(box->window, IDNO);
    ASSERT_TRUE(WaitUntilGone(box->window, kWindowWaitMs));
    const size_t streamsAfterNo = StreamRequests(SimulatorLog());
    const long framesAfterNo = RenderedFrames();
    ::Sleep(3000);
    EXPECT_EQ(StreamRequests(SimulatorLog()), streamsAfterNo);
    EXPECT_EQ(RenderedFrames(), framesAfterNo);
    EXPECT_FALSE(WaitForMessageBox(Id(), 0).has_value());

    CloseViewer();
    EXPECT_NE(StandinLog().find("video-renderer visible 0"), std::string::npos);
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
