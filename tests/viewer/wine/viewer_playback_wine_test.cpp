// vistrel.exe playing from the receiver simulator through the stand-in outside filters: the
// graph's topology as the stand-ins saw it, frames at the renderer, the snapshot key, the
// question after a broken stream, the graph of the system components, and no graph at all.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/net/socket.h"
#include "tests/viewer/playback/standins/standin_frame.h"
#include "viewer/playback/snapshot_image.h"
#include "viewer/receiver/request_engine.h"
#include "viewer_driver_win.h"

namespace satlyx::viewer::testing {
namespace {

constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kExitWaitMs = 30000;
constexpr char kCaptureClass[] = "{B0380267-8077-48E1-AAA7-ABA456C200C5}";
const std::wstring kInterrupted =
    L"Die Wiedergabe wurde unterbrochen.\n\nSoll versucht werden fortzusetzen?";

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string StandinLogPath()
{
    char path[MAX_PATH] = {};
    ::GetEnvironmentVariableA("SATLYX_STANDIN_LOG", path, MAX_PATH);
    return path;
}

std::string StandinLog()
{
    return ReadWholeFile(StandinLogPath());
}

std::string SimulatorLog()
{
    return ReadWholeFile(DriverFolder() + "..\\viewer-wine-sim.log");
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Waits until the text appears in the stand-ins' log.
bool WaitForLog(const std::string& part, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    while (StandinLog().find(part) == std::string::npos) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(200);
    }
    return true;
}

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

// One request to the simulator's own control pages.
void SimulatorRequest(const std::pair<std::string, int>& receiver, const std::string& path)
{
    ViewerSettings access = DefaultViewerSettings();
    SetText(access.Address, receiver.first);
    access.WebPort = receiver.second;
    UploadBuffer upload;
    ReceiverRequestEngine engine(access, upload);
    ASSERT_TRUE(engine.SendReceiverRequest(RequestKind::GetFile, path).has_value()) << path;
}

std::vector<std::string> BitmapsIn(const std::string& folder)
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((folder + "*.bmp").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        found.push_back(folder + entry.cFileName);
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return found;
}

void ClearBitmaps(const std::string& folder)
{
    for (const std::string& path : BitmapsIn(folder)) ::DeleteFileA(path.c_str());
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

class ViewerPlaybackWineTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { ASSERT_TRUE(net::StartSocketLibrary()); }
    static void TearDownTestSuite() { net::StopSocketLibrary(); }
    void SetUp() override
    {
        receiver = SimulatedReceiver();
        if (!receiver) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
        if (StandinLogPath().empty()) GTEST_SKIP() << "SATLYX_STANDIN_LOG is not set";
        ::DeleteFileA(StandinLogPath().c_str());
        workFolder = DriverFolder() + "vistrel-work\\";
        ClearBitmaps(workFolder);
        ASSERT_TRUE(WriteExistingSettings(receiver->first, receiver->second));
    }
    void TearDown() override
    {
        if (receiver) SimulatorRequest(*receiver, "/sim/fault?clear=1");
        DeleteSettingsKey();
    }

    void CloseViewer(ViewerProcess& viewer, HWND main)
    {
        ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(viewer.WaitForExit(kExitWaitMs), 0u);
    }

    std::optional<std::pair<std::string, int>> receiver;
    std::string workFolder;
};

TEST_F(ViewerPlaybackWineTest, GraphPlaysSnapshotsAndAsksAfterABrokenStream)
{
    // Every stream connection breaks off after about five seconds of programme.
    SimulatorRequest(*receiver, "/sim/fault?drop-after=2500000");
    ViewerProcess viewer("-t");
    HWND main = WaitForMainWindow(viewer.Id(), kWindowWaitMs);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForLog("video-renderer frames 50", 30000)) << StandinLog();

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
    ::PostMessageA(main, WM_KEYDOWN, 'C', 0);
    std::vector<std::string> bitmaps;
    for (int i = 0; i < 50 && bitmaps.empty(); ++i) {
        ::Sleep(100);
        bitmaps = BitmapsIn(workFolder);
    }
    ASSERT_EQ(bitmaps.size(), 1u);
    ::Sleep(300);
    std::string bitmap = ReadWholeFile(bitmaps[0]);
    ASSERT_EQ(bitmap.size(), 1'244'214u);
    bool matches = false;
    for (long picture = 0; picture < standins::kBandCount && !matches; ++picture) {
        auto expected = EncodeSnapshotBitmap(standins::StandinFrame(picture),
                                             standins::kFrameWidth, standins::kFrameHeight);
        matches = expected && std::string(expected->begin(), expected->end()) == bitmap;
    }
    EXPECT_TRUE(matches) << "the snapshot is not one of the stand-in's pictures";

    std::string shots = DriverFolder() + "..\\viewer-screenshots\\";
    ::CreateDirectoryA(shots.c_str(), nullptr);
    EXPECT_TRUE(SaveScreenshot(main, shots + "playing.bmp"));

    // The stream breaks off: exactly one question; "Yes" asks the receiver for the streams again.
    auto box = WaitForMessageBox(viewer.Id(), 30000);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, kInterrupted);
    EXPECT_TRUE(box->hasYesNo);
    EXPECT_EQ(box->owner, main);
    const size_t streamsBefore = CountOf(SimulatorLog(), "stream TCP");
    const long framesBefore = RenderedFrames();
    PressButton(box->window, IDYES);
    ::Sleep(1000);
    EXPECT_FALSE(WaitForMessageBox(viewer.Id(), 0).has_value()) << "a second question";
    DWORD start = ::GetTickCount();
    while (RenderedFrames() < framesBefore + 50 && ::GetTickCount() - start < 20000) ::Sleep(200);
    EXPECT_GE(RenderedFrames(), framesBefore + 50) << "no frames after resuming";
    EXPECT_GT(CountOf(SimulatorLog(), "stream TCP"), streamsBefore);

    // It breaks off again: "No" leaves the graph stopped, nothing is asked of the streams.
    box = WaitForMessageBox(viewer.Id(), 30000);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, kInterrupted);
    PressButton(box->window, IDNO);
    ::Sleep(500);
    const size_t streamsAfterNo = CountOf(SimulatorLog(), "stream TCP");
    const long framesAfterNo = RenderedFrames();
    ::Sleep(3000);
    EXPECT_EQ(CountOf(SimulatorLog(), "stream TCP"), streamsAfterNo);
    EXPECT_EQ(RenderedFrames(), framesAfterNo);
    EXPECT_FALSE(WaitForMessageBox(viewer.Id(), 0).has_value());

    CloseViewer(viewer, main);
    EXPECT_NE(StandinLog().find("video-renderer visible 0"), std::string::npos);
}

// A decoder and deinterlacer that connect with a VIDEOINFOHEADER2 block: 'C' still saves the
// picture.
TEST_F(ViewerPlaybackWineTest, SnapshotOfAVideoInfo2Frame)
{
    ::SetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", "1");
    ViewerProcess viewer("-t");
    ::SetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", nullptr);
    HWND main = WaitForMainWindow(viewer.Id(), kWindowWaitMs);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForLog("video-renderer frames 1\n", 30000)) << StandinLog();
    ::Sleep(500);

    ::PostMessageA(main, WM_KEYDOWN, 'C', 0);
    std::vector<std::string> bitmaps;
    for (int i = 0; i < 50 && bitmaps.empty(); ++i) {
        ::Sleep(100);
        bitmaps = BitmapsIn(workFolder);
    }
    ASSERT_EQ(bitmaps.size(), 1u);
    ::Sleep(300);
    std::string bitmap = ReadWholeFile(bitmaps[0]);
    EXPECT_EQ(bitmap.size(), 1'244'214u);
    bool matches = false;
    for (long picture = 0; picture < standins::kBandCount && !matches; ++picture) {
        auto expected = EncodeSnapshotBitmap(standins::StandinFrame(picture),
                                             standins::kFrameWidth, standins::kFrameHeight);
        matches = expected && std::string(expected->begin(), expected->end()) == bitmap;
    }
    EXPECT_TRUE(matches) << "the snapshot is not one of the stand-in's pictures";
    CloseViewer(viewer, main);
}

TEST_F(ViewerPlaybackWineTest, WithoutCaptureTheDeinterlacerFeedsTheRendererAndCShowsMessage20)
{
    ViewerProcess viewer("-c -t");
    HWND main = WaitForMainWindow(viewer.Id(), kWindowWaitMs);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForLog("video-renderer frames 1\n", 30000)) << StandinLog();
    std::string log = StandinLog();
    EXPECT_NE(log.find("video-renderer connect Input from {64DAD9C2-7D8A-478F-9BDC-A29ECEDFEC19} "
                       "Output\n"),
              std::string::npos);
    EXPECT_EQ(log.find("sample-grabber"), std::string::npos);

    ::PostMessageA(main, WM_KEYDOWN, 'C', 0);
    auto box = WaitForMessageBox(viewer.Id(), 10000);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text,
              L"ScreenCapture wurde durch die Startoption \"-c\" deaktiviert.\n\nDie Funktion "
              L"steht daher momentan nicht zur Verf\u00fcgung!");
    PressButton(box->window, IDOK);
    ::Sleep(500);
    EXPECT_TRUE(BitmapsIn(workFolder).empty());
    CloseViewer(viewer, main);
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
    ViewerProcess viewer("-t");
    HWND main = WaitForMainWindow(viewer.Id(), kWindowWaitMs);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForLog("video-renderer frames 1\n", 30000)) << StandinLog();
    std::string log = StandinLog();
    EXPECT_NE(log.find("demultiplexer map Video 224\n"), std::string::npos);
    EXPECT_NE(log.find("demultiplexer map Audio 192\n"), std::string::npos);
    EXPECT_NE(log.find("video-renderer connect Input from {C1F400A0-3F08-11D3-9F0B-006008039E37} "
                       "Output\n"),
              std::string::npos);
    EXPECT_EQ(log.find("command"), std::string::npos);
    CloseViewer(viewer, main);
}

TEST_F(ViewerPlaybackWineTest, WithNeitherGraphMessage1010EndsTheViewer)
{
    ASSERT_TRUE(SUCCEEDED(CallStandinExport("DllUnregisterServer")));
    ViewerProcess viewer("");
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
