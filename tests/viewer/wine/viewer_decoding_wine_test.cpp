// The decoding stand-ins: their ffmpeg.exe child on its own (the end of the input, a stop, a
// crash, a missing program), and vistrel.exe playing the simulator's programme through them: the
// snapshot against ffmpeg's own decode of the media, the rate of pictures and of sound, and the
// same ends in the viewer, none of which leaves an ffmpeg.exe running.

#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/playback/standins/ffmpeg_process.h"
#include "viewer/playback/snapshot_image.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 2;
// The numbers of every log line that matches the pattern, one vector per line.
std::vector<std::vector<long long>> LogNumbers(const std::string& log, const std::string& pattern)
{
    std::vector<std::vector<long long>> rows;
    const std::regex line(pattern);
    std::istringstream in(log);
    for (std::string text; std::getline(in, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line)) continue;
        std::vector<long long> row;
        for (size_t i = 1; i < match.size(); ++i) row.push_back(std::stoll(match[i].str()));
        rows.push_back(row);
    }
    return rows;
}

// The processes of this prefix that run the program `name`.
std::vector<DWORD> ProcessesNamed(const char* name)
{
    std::vector<DWORD> ids;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more;
         more = ::Process32Next(snapshot, &entry)) {
        if (::lstrcmpiA(entry.szExeFile, name) == 0) ids.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return ids;
}

std::vector<DWORD> FfmpegProcesses()
{
    return ProcessesNamed("ffmpeg.exe");
}

// The processes named `name` that are not among `before`.
std::vector<DWORD> NewProcessesNamed(const char* name, const std::vector<DWORD>& before)
{
    std::vector<DWORD> added;
    for (DWORD id : ProcessesNamed(name)) {
        if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
    }
    return added;
}

void EndProcesses(const std::vector<DWORD>& ids)
{
    for (DWORD id : ids) {
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
            ::TerminateProcess(process, 1);
            ::CloseHandle(process);
        }
    }
}

bool WaitForNoFfmpeg(DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    while (!FfmpegProcesses().empty()) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(100);
    }
    return true;
}

// Sets an environment variable for the viewers started while it lives.
class ScopedVariable {
   public:
    ScopedVariable(const char* name, const std::string& value) : name_(name), old_(Variable(name))
    {
        ::SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { ::SetEnvironmentVariableA(name_, old_.empty() ? nullptr : old_.c_str()); }

   private:
    const char* name_;
    std::string old_;
};

// Over the picture's lines [first, first + count), counted from the top (the files are
// bottom-up bitmaps of kWidth x kHeight).
double Psnr(const std::string& bitmap, const std::vector<uint8_t>& reference, int first = 0,
            int count = kHeight)
{
    if (bitmap.size() != reference.size()) return 0;
    const size_t row = static_cast<size_t>(kWidth) * 3;
    double squares = 0;
    for (int line = first; line < first + count; ++line) {
        const size_t at = kBitmapHeaderSize + row * static_cast<size_t>(kHeight - 1 - line);
        for (size_t i = at; i < at + row; ++i) {
            const double d = static_cast<uint8_t>(bitmap[i]) - static_cast<double>(reference[i]);
            squares += d * d;
        }
    }
    const double mean = squares / static_cast<double>(row * static_cast<size_t>(count));
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// A picture's edge lines, which a snapshot that loses or repeats a line gets wrong first.
constexpr int kEdgeLines = 2;

struct Match {
    double psnr = 0;
    long picture = -1;
    long pictures = 0;
    double topPsnr = 0;     // the top kEdgeLines of the nearest picture
    double bottomPsnr = 0;  // and its bottom ones
};

// The pictures of one video stream of the media (source.ts) that are nearest to each snapshot,
// as ffmpeg decodes the file on its own.
std::vector<Match> NearestPictures(const std::vector<std::string>& bitmaps, const std::string& media,
                                   int stream)
{
    std::vector<Match> best(bitmaps.size());
    long pictures = 0;
    HANDLE done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    standins::FfmpegProcess decoder;
    std::wstring source;
    for (char c : media + "\\source.ts") source.push_back(static_cast<wchar_t>(c));
    const DWORD error = decoder.Start(
        standins::FfmpegPath(),
        L"-hide_banner -nostdin -loglevel error -i \"" + source + L"\" -map 0:v:" +
            std::to_wstring(stream) +
            L" -vsync 0 -s 720x576 -pix_fmt yuyv422 -f rawvideo pipe:1",
        kFrameBytes,
        [&](const uint8_t* frame, size_t size) {
            auto reference = EncodeSnapshotBitmap({frame, size}, kWidth, kHeight);
            for (size_t i = 0; i < bitmaps.size(); ++i) {
                const double psnr = reference ? Psnr(bitmaps[i], *reference) : 0;
                if (psnr > best[i].psnr) {
                    best[i] = {psnr, pictures, 0, Psnr(bitmaps[i], *reference, 0, kEdgeLines),
                               Psnr(bitmaps[i], *reference, kHeight - kEdgeLines, kEdgeLines)};
                }
            }
            ++pictures;
        },
        [&](bool, DWORD) { ::SetEvent(done); });
    if (error == 0) {
        decoder.CloseInput();
        ::WaitForSingleObject(done, 180000);
    }
    decoder.Stop();
    ::CloseHandle(done);
    for (Match& match : best) match.pictures = pictures;
    return best;
}

Match NearestPicture(const std::string& bitmap, const std::string& media, int stream)
{
    return NearestPictures({bitmap}, media, stream)[0];
}

// The child process on its own, fed the media's transport stream.
class FfmpegProcessWineTest : public ::testing::Test {
   protected:
    void SetUp() override
    {
        media = Variable("SATLYX_TEST_MEDIA");
        if (media.empty()) GTEST_SKIP() << "SATLYX_TEST_MEDIA names no media folder";
        source = ReadWholeFile(media + "\\source.ts");
        ASSERT_GT(source.size(), 1u << 20);
        ended = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override
    {
        if (ended) ::CloseHandle(ended);
    }

    DWORD Start(const std::wstring& program)
    {
        return child.Start(
            program,
            L"-hide_banner -nostdin -loglevel error -f mpegts -i pipe:0 -map 0:v:0 -vsync 0 "
            L"-pix_fmt yuyv422 -f rawvideo pipe:1",
            kFrameBytes, [this](const uint8_t*, size_t) { ++pictures; },
            [this](bool isClean, DWORD code) {
                clean = isClean;
                exitCode = code;
                ::SetEvent(ended);
            });
    }
    bool Feed(size_t bytes)
    {
        for (size_t at = 0; at < bytes; at += 65536) {
            const size_t n = std::min<size_t>(65536, bytes - at);
            if (!child.Write(reinterpret_cast<const uint8_t*>(source.data()) + at, n)) return false;
        }
        return true;
    }

    std::string media;
    std::string source;
    HANDLE ended = nullptr;
    standins::FfmpegProcess child;
    std::atomic<long> pictures{0};
    bool clean = false;
    DWORD exitCode = 0;
};

TEST_F(FfmpegProcessWineTest, TheEndOfTheInputBringsEveryPictureAndACleanEnd)
{
    ASSERT_EQ(Start(standins::FfmpegPath()), 0u);
    ASSERT_TRUE(Feed(source.size()));
    child.CloseInput();
    ASSERT_EQ(::WaitForSingleObject(ended, 120000), WAIT_OBJECT_0);
    EXPECT_TRUE(clean);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(pictures.load(), 750);
    child.Stop();
    EXPECT_TRUE(FfmpegProcesses().empty());
}

TEST_F(FfmpegProcessWineTest, AStopInTheMiddleReturnsAtOnceAndLeavesNoProcess)
{
    ASSERT_EQ(Start(standins::FfmpegPath()), 0u);
    ASSERT_TRUE(Feed(4u << 20));
    const DWORD start = ::GetTickCount();
    child.Stop();
    EXPECT_LT(::GetTickCount() - start, 5000u);
    EXPECT_FALSE(child.Write(reinterpret_cast<const uint8_t*>(source.data()), 188));
    EXPECT_EQ(::WaitForSingleObject(ended, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "no end is reported after a stop";
    EXPECT_TRUE(FfmpegProcesses().empty());
}

TEST_F(FfmpegProcessWineTest, ACrashIsAnUncleanEndAndTheInputRefusesMore)
{
    ASSERT_EQ(Start(standins::FfmpegPath()), 0u);
    ASSERT_TRUE(Feed(1u << 20));
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, child.ProcessId());
    ASSERT_NE(process, nullptr);
    ::TerminateProcess(process, 3);
    ::CloseHandle(process);
    ASSERT_EQ(::WaitForSingleObject(ended, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(clean);
    EXPECT_EQ(exitCode, 3u);
    EXPECT_FALSE(Feed(1u << 20));
    child.Stop();
    EXPECT_TRUE(FfmpegProcesses().empty());
}

// A switch stops the decoders whenever it comes, also while an ffmpeg is still starting (the
// sound's starts at the first sound, a moment before). Each stop must return at once and leave
// no process behind, at every point of the start.
TEST_F(FfmpegProcessWineTest, AStopWhileFfmpegStartsReturnsAtOnceAndLeavesNothingRunning)
{
    const std::vector<DWORD> hostsBefore = ProcessesNamed("conhost.exe");
    for (DWORD delay = 0; delay <= 300; delay += 20) {
        ASSERT_EQ(Start(standins::FfmpegPath()), 0u);
        ::Sleep(delay);
        HANDLE stopped = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread stopper([&] {
            child.Stop();
            ::SetEvent(stopped);
        });
        const bool returned = ::WaitForSingleObject(stopped, 10000) == WAIT_OBJECT_0;
        // What holds a stop that hangs, so that the test can go on to say so.
        const std::vector<DWORD> hosts = NewProcessesNamed("conhost.exe", hostsBefore);
        if (!returned) EndProcesses(hosts);
        stopper.join();
        ::CloseHandle(stopped);
        EXPECT_TRUE(returned) << "the stop " << delay << " ms after the start hung";
        EXPECT_TRUE(WaitForNoFfmpeg(5000)) << delay << " ms";
        if (!returned) break;
    }
    const DWORD settle = ::GetTickCount();
    while (!NewProcessesNamed("conhost.exe", hostsBefore).empty() &&
           ::GetTickCount() - settle < 5000) {
        ::Sleep(100);
    }
    EXPECT_TRUE(NewProcessesNamed("conhost.exe", hostsBefore).empty())
        << "a console host outlived its ffmpeg";
}

// The sound's decoder starts its ffmpeg on the streaming thread while the graph may stop it on
// the window thread: the stop waits for the start, so a child that runs is one that takes input.
TEST_F(FfmpegProcessWineTest, AStopFromAnotherThreadDuringTheStartLeavesTheChildWhole)
{
    for (DWORD delay = 0; delay <= 60; delay += 5) {
        std::thread starter([&] { Start(standins::FfmpegPath()); });
        ::Sleep(delay);
        child.Stop();
        starter.join();
        if (child.Running()) {
            EXPECT_TRUE(child.Write(reinterpret_cast<const uint8_t*>(source.data()), 188))
                << "a child that runs refuses input, " << delay << " ms";
        }
        child.Stop();
        EXPECT_FALSE(child.Running());
        EXPECT_TRUE(WaitForNoFfmpeg(5000)) << delay << " ms";
    }
}

TEST_F(FfmpegProcessWineTest, AMissingProgramDoesNotStart)
{
    EXPECT_NE(Start(L"C:\\nowhere\\ffmpeg.exe"), 0u);
    EXPECT_FALSE(child.Running());
    EXPECT_FALSE(child.Write(reinterpret_cast<const uint8_t*>(source.data()), 188));
    child.Stop();
}

class ViewerDecodingWineTest : public ViewerPlaybackFixture {
   protected:
    ScopedVariable decoded{"SATLYX_STANDINS_PICTURE", "decoded"};
};

// Counts pictures and sound against the wall clock: its own suite, so that a run gives it the
// machine alone.
class ViewerSteadyPlaybackWineTest : public ViewerDecodingWineTest {};

TEST_F(ViewerSteadyPlaybackWineTest, PlaysTheProgrammeSteadilyAndSnapshotsADecodedPicture)
{
    const std::string media = Variable("SATLYX_TEST_MEDIA");
    ASSERT_FALSE(media.empty()) << "SATLYX_TEST_MEDIA names no media folder";
    ASSERT_NE(::GetFileAttributesW(standins::FfmpegPath().c_str()), INVALID_FILE_ATTRIBUTES)
        << "no ffmpeg.exe (scripts/setup fetches it)";
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 1\n", 60000)) << StandinLog();
    EXPECT_NE(StandinLog().find("audio-renderer format 48000 Hz 2 channels 16 bits\n"),
              std::string::npos);

    // Steady state: 20 s after 8 s of start.
    ASSERT_TRUE(WaitForStandinLog("video-renderer second 30 ", 90000)) << StandinLog();
    ::PostMessageA(main, WM_KEYDOWN, 'C', 0);
    std::vector<std::string> bitmaps = WaitForBitmaps(WorkFolder(), 5000);
    ASSERT_EQ(bitmaps.size(), 1u);
    const std::string bitmap = ReadClosedFile(bitmaps[0]);
    const std::string log = StandinLog();
    EXPECT_TRUE(SaveScreenshot(main, ScreenshotPath("decoded.bmp")));
    CloseViewer();
    EXPECT_TRUE(WaitForNoFfmpeg(10000)) << "ffmpeg.exe outlived the viewer";

    std::map<long long, long long> perSecond;
    for (const auto& row : LogNumbers(log, R"(video-renderer second (\d+) pictures (\d+))")) {
        perSecond[row[0]] = row[1];
    }
    for (long long second = 9; second <= 28; ++second) {
        ASSERT_TRUE(perSecond.count(second)) << second;
        EXPECT_NEAR(static_cast<double>(perSecond[second]), 25, 1) << "pictures in second " << second;
    }

    // The sound: 48 kHz against the wall clock over at least 20 s, no hole between samples.
    const auto pcm = LogNumbers(log, R"(audio-renderer pcm (\d+) ms at (\d+) ms)");
    std::optional<std::vector<long long>> from;
    for (const auto& row : pcm) {
        if (!from && row[1] >= 5000) from = row;
    }
    ASSERT_TRUE(from.has_value()) << log;
    const auto& to = pcm.back();
    const long long wallMs = to[1] - (*from)[1];
    ASSERT_GE(wallMs, 20000) << log;
    const double rate = 48000.0 * static_cast<double>(to[0] - (*from)[0]) / static_cast<double>(wallMs);
    EXPECT_NEAR(rate, 48000, 960) << "samples a second over " << wallMs << " ms";
    long long fewest = 1000, most = 0;
    for (long long second = 9; second <= 28; ++second) {
        fewest = std::min(fewest, perSecond[second]);
        most = std::max(most, perSecond[second]);
    }
    std::cout << "pictures a second in seconds 9 to 28: " << fewest << " to " << most
              << "; sound: " << rate << " samples a second over " << wallMs << " ms\n";
    EXPECT_EQ(log.find("audio-renderer gap"), std::string::npos) << log;

    // The snapshot is a picture of the programme as ffmpeg decodes the media itself: the best
    // of either aspect's video over the whole loop.
    ASSERT_EQ(bitmap.size(), kBitmapHeaderSize + static_cast<size_t>(kWidth) * kHeight * 3);
    // The viewer is closed: both streams are decoded at once.
    Match matches[2];
    std::thread second([&] { matches[1] = NearestPicture(bitmap, media, 1); });
    matches[0] = NearestPicture(bitmap, media, 0);
    second.join();
    Match best;
    for (int stream = 0; stream < 2; ++stream) {
        const Match& match = matches[stream];
        EXPECT_EQ(match.pictures, 750) << "stream " << stream;
        if (match.psnr > best.psnr) best = match;
    }
    std::cout << "snapshot nearest picture " << best.picture << ": " << best.psnr
              << " dB; top lines " << best.topPsnr << " dB, bottom lines " << best.bottomPsnr
              << " dB\n";
    EXPECT_GE(best.psnr, 30.0);
    EXPECT_GE(best.topPsnr, 25.0) << "the snapshot's top edge is not the picture's";
}

// The graph of the system components through their strict stand-ins: a decoded picture at the
// mixing renderer, the sound at the DirectSound renderer, and the snapshot from the renderer is a
// picture of the programme.
TEST_F(ViewerDecodingWineTest, TheSystemGraphPlaysADecodedPictureAndSound)
{
    const std::string media = Variable("SATLYX_TEST_MEDIA");
    ASSERT_FALSE(media.empty()) << "SATLYX_TEST_MEDIA names no media folder";
    ASSERT_NE(::GetFileAttributesW(standins::FfmpegPath().c_str()), INVALID_FILE_ATTRIBUTES)
        << "no ffmpeg.exe (scripts/setup fetches it)";
    SystemComponentsRegistered system;
    ASSERT_TRUE(system.Registered());
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 100\n", 90000)) << StandinLog();
    EXPECT_NE(StandinLog().find("video-renderer connect VMR Input0 from "), std::string::npos);
    EXPECT_NE(StandinLog().find("audio-renderer format 48000 Hz 2 channels 16 bits\n"),
              std::string::npos);
    EXPECT_FALSE(LogNumbers(StandinLog(), R"(audio-renderer pcm (\d+) ms at (\d+) ms)").empty())
        << StandinLog();
    ::PostMessageA(main, WM_KEYDOWN, 'C', 0);
    std::vector<std::string> bitmaps = WaitForBitmaps(WorkFolder(), 5000);
    ASSERT_EQ(bitmaps.size(), 1u);
    const std::string bitmap = ReadClosedFile(bitmaps[0]);
    EXPECT_TRUE(SaveScreenshot(main, ScreenshotPath("system-decoded.bmp")));
    // The snapshot itself beside the screen, to be looked at.
    std::ofstream(ScreenshotPath("system-snapshot.bmp"), std::ios::binary) << bitmap;
    CloseViewer();
    EXPECT_TRUE(WaitForNoFfmpeg(10000)) << "ffmpeg.exe outlived the viewer";

    ASSERT_EQ(bitmap.size(), kBitmapHeaderSize + static_cast<size_t>(kWidth) * kHeight * 3);
    Match matches[2];
    std::thread second([&] { matches[1] = NearestPicture(bitmap, media, 1); });
    matches[0] = NearestPicture(bitmap, media, 0);
    second.join();
    const Match& best = matches[0].psnr >= matches[1].psnr ? matches[0] : matches[1];
    std::cout << "system graph snapshot: " << best.psnr << " dB; top lines " << best.topPsnr
              << " dB, bottom lines " << best.bottomPsnr << " dB\n";
    EXPECT_GE(best.psnr, 30.0);
    EXPECT_GE(best.topPsnr, 25.0) << "the snapshot's top edge is not the picture's";
}

TEST_F(ViewerDecodingWineTest, DecodersThatDieAskToResumeAndNoneOutlivesTheViewer)
{
    ASSERT_NE(StartViewer("-t"), nullptr);
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50\n", 60000)) << StandinLog();
    const auto children = FfmpegProcesses();
    ASSERT_EQ(children.size(), 2u) << "one ffmpeg.exe for the picture, one for the sound";

    // The decoders crash: the graph reports the break like any other.
    for (DWORD id : children) {
        HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id);
        ASSERT_NE(process, nullptr);
        ::TerminateProcess(process, 3);
        ::CloseHandle(process);
    }
    auto box = WaitForMessageBox(Id(), 30000);
    ASSERT_TRUE(box.has_value()) << StandinLog();
    EXPECT_EQ(box->text, kInterrupted);
    EXPECT_NE(StandinLog().find("decoder ffmpeg ended with code 3\n"), std::string::npos);
    EXPECT_TRUE(WaitForNoFfmpeg(10000)) << "the stopped graph kept an ffmpeg.exe";

    // "Yes" runs the graph again with new decoders.
    PressButton(box->window, IDYES);
    const size_t before = LogNumbers(StandinLog(), R"(video-renderer frames (\d+))").size();
    WaitFor([&] { return LogNumbers(StandinLog(), R"(video-renderer frames (\d+))").size() >=
                         before + 2; },
            60000, 200);
    EXPECT_GE(LogNumbers(StandinLog(), R"(video-renderer frames (\d+))").size(), before + 2)
        << "no pictures after resuming";
    EXPECT_EQ(FfmpegProcesses().size(), 2u);

    CloseViewer();
    EXPECT_TRUE(WaitForNoFfmpeg(10000)) << "ffmpeg.exe outlived the viewer";
}

TEST_F(ViewerDecodingWineTest, WithoutFfmpegTheGraphReportsABreakAndNothingHangs)
{
    ScopedVariable missing("SATLYX_FFMPEG", "C:\\nowhere\\ffmpeg.exe");
    ViewerProcess& viewer = LaunchViewer("-t");
    // The start of the graph reports it as a break of the stream, once, when the start is over;
    // "No" leaves the graph stopped.
    auto box = WaitForMessageBox(viewer.Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_NE(StandinLog().find("video-decoder ffmpeg cannot start"), std::string::npos)
        << StandinLog();
    EXPECT_EQ(box->text, kInterrupted);
    PressButton(box->window, IDNO);
    // A question still closing is no second one.
    ASSERT_TRUE(WaitUntilGone(box->window, kWindowWaitMs));
    HWND main = WaitForMainWindow(viewer.Id(), kWindowWaitMs);
    ASSERT_NE(main, nullptr);
    // A second question would follow the answered one at once (the start of the graph going on
    // after a stop in its middle reported the break again).
    box = WaitForMessageBox(viewer.Id(), 5000);
    EXPECT_FALSE(box.has_value()) << "a second question";
    if (box) {
        PressButton(box->window, IDNO);
        WaitUntilGone(box->window, kWindowWaitMs);
    }
    EXPECT_EQ(StandinLog().find("video-renderer frames"), std::string::npos);

    ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    std::optional<DWORD> exitCode = viewer.WaitForExit(kExitWaitMs);
    if (!exitCode) {
        SaveScreenshot(main, ScreenshotPath("without-ffmpeg.bmp"));
        if (auto open = WaitForMessageBox(viewer.Id(), 0)) {
            std::string text;
            for (wchar_t c : open->text) text.push_back(c < 128 ? static_cast<char>(c) : '?');
            ADD_FAILURE() << "a message box is open at the close: " << text;
        }
    }
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(FfmpegProcesses().empty());
}

// What ffmpeg makes of a file on its own: the chunks of one stream's raw output, and whether it
// ended cleanly (-xerror: the first decoding error ends it with an error).
struct FileDecode {
    long chunks = 0;
    bool clean = false;
    DWORD exitCode = 0;
};

FileDecode DecodeFile(const std::string& path, const std::wstring& output, size_t chunkSize)
{
    FileDecode result;
    HANDLE done = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    standins::FfmpegProcess decoder;
    std::wstring file;
    for (char c : path) file.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    const DWORD error = decoder.Start(
        standins::FfmpegPath(),
        L"-hide_banner -nostdin -loglevel error -xerror -i \"" + file + L"\" " + output +
            L" pipe:1",
        chunkSize, [&](const uint8_t*, size_t) { ++result.chunks; },
        [&](bool clean, DWORD code) {
            result.clean = clean;
            result.exitCode = code;
            ::SetEvent(done);
        });
    if (error == 0) {
        decoder.CloseInput();
        ::WaitForSingleObject(done, 180000);
    }
    decoder.Stop();
    ::CloseHandle(done);
    return result;
}

// A recordings folder of an earlier run, and the file that stood in its place.
void RemoveRecordings(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((folder + "\\*.mpg").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            ::DeleteFileA((folder + "\\" + entry.cFileName).c_str());
        } while (::FindNextFileA(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryA(folder.c_str());
    ::DeleteFileA(folder.c_str());
}

// The seconds behind live in front of the service (" -00:42 Das Erste @ ..."); nullopt at live.
std::optional<int> SecondsBehind(const std::string& text)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"(^ -(\d+):(\d\d) )"))) return std::nullopt;
    return std::stoi(match[1].str()) * 60 + std::stoi(match[2].str());
}

class ViewerTimeshiftWineTest : public ViewerDecodingWineTest {
   protected:
    // Key 'C': the bitmap of what is on screen.
    std::string Snapshot()
    {
        ClearBitmaps(WorkFolder());
        ::PostMessageA(Main(), WM_KEYDOWN, 'C', 0);
        std::vector<std::string> bitmaps = WaitForBitmaps(WorkFolder(), 5000);
        EXPECT_EQ(bitmaps.size(), 1u);
        return bitmaps.size() == 1 ? ReadClosedFile(bitmaps[0]) : std::string();
    }
    // The status bar's part 0 once the timer has shown the state after a key (two ticks).
    std::string PositionText()
    {
        ::Sleep(2200);
        return ReadStatusBarPart(StatusBarOf(Main()), 0).value_or("");
    }
    long Pictures() { return static_cast<long>(LogNumbers(StandinLog(), R"(video-renderer frames (\d+))").size()); }
    // The pictures go on after a step.
    void ExpectPicturesGoOn(const char* step)
    {
        const long before = Pictures();
        EXPECT_TRUE(WaitFor([&] { return Pictures() >= before + 2; }, 20000, 200)) << step;
    }
};

// One viewer does it all, under a recording that runs from live through every step: a pause of
// 20 s continues with the paused picture, Page Down goes ahead but not past live, Page Up 30 s
// back, End to live; the recording plays in ffmpeg for as long as it ran, and one into a folder that
// cannot be made says so while the rest goes on.
TEST_F(ViewerTimeshiftWineTest, PauseGoBackLiveAndRecord)
{
    const std::string media = Variable("SATLYX_TEST_MEDIA");
    ASSERT_FALSE(media.empty()) << "SATLYX_TEST_MEDIA names no media folder";
    ASSERT_NE(::GetFileAttributesW(standins::FfmpegPath().c_str()), INVALID_FILE_ATTRIBUTES)
        << "no ffmpeg.exe (scripts/setup fetches it)";
    const std::string folder = WorkFolder() + "recordings";
    const std::string done = WorkFolder() + "recordings-done";
    for (const std::string& f : {folder, done}) RemoveRecordings(f);
    ASSERT_TRUE(SettingsForReceiver()
                    .Number("TimeshiftMinutes", 5)
                    .Text("RecordingFolder", folder, 260)
                    .Written());
    HWND main = StartViewer("-t");
    ASSERT_NE(main, nullptr);
    // The store begins with the graph's start, before the main window shows.
    const DWORD storeStart = ::GetTickCount();
    ASSERT_TRUE(WaitForStandinLog("video-renderer frames 50\n", 60000)) << StandinLog();
    HWND bar = StatusBarOf(main);

    ::PostMessageA(main, WM_KEYDOWN, 'X', 0);
    const DWORD recordStart = ::GetTickCount();
    EXPECT_TRUE(WaitFor([&] { return ReadStatusBarPart(bar, 4).value_or("").find(" REC 00:00:0") == 0; },
                        5000, 100))
        << ReadStatusBarPart(bar, 4).value_or("");

    // Pause: the filter keeps what arrives; Space again goes on from the paused picture.
    ::PostMessageA(main, WM_KEYDOWN, VK_SPACE, 0);
    ::Sleep(1500);
    const std::string paused = Snapshot();
    ::Sleep(19000);
    const std::string whilePaused = ReadStatusBarPart(bar, 0).value_or("");
    EXPECT_GE(SecondsBehind(whilePaused).value_or(0), 17) << "the distance grows while paused: " << whilePaused;
    EXPECT_TRUE(SavePaintedScreenshot(main, "timeshift-paused.bmp"));
    ::PostMessageA(main, WM_KEYDOWN, VK_SPACE, 0);
    ::Sleep(300);
    const std::string resumed = Snapshot();
    std::string text = PositionText();
    std::optional<int> behind = SecondsBehind(text);
    ASSERT_TRUE(behind.has_value()) << text;
    // The pause, and on a loaded machine what the decoders still had queued at the key.
    EXPECT_GE(*behind, 17) << text;
    EXPECT_LE(*behind, 28) << text;
    ExpectPicturesGoOn("after the pause");

    // Page Down goes 30 s ahead, but not past live.
    ::PostMessageA(main, WM_KEYDOWN, VK_NEXT, 0);
    text = PositionText();
    EXPECT_LE(SecondsBehind(text).value_or(0), 2) << text;

    // Page Up goes 30 s back once the store holds that much.
    while (::GetTickCount() - storeStart < 40000) ::Sleep(200);
    ::PostMessageA(main, WM_KEYDOWN, VK_PRIOR, 0);
    text = PositionText();
    behind = SecondsBehind(text);
    ASSERT_TRUE(behind.has_value()) << text;
    EXPECT_NEAR(*behind, 30, 3) << text;
    ExpectPicturesGoOn("after Page Up");
    EXPECT_TRUE(SavePaintedScreenshot(main, "timeshift-behind.bmp"));

    ::PostMessageA(main, WM_KEYDOWN, VK_END, 0);
    text = PositionText();
    EXPECT_FALSE(SecondsBehind(text).has_value()) << text;
    const std::string recordingText = ReadStatusBarPart(bar, 4).value_or("");
    EXPECT_EQ(recordingText.find(" REC 00:00:"), 0u) << recordingText;
    ExpectPicturesGoOn("at live");

    // The recording ends after a minute.
    const DWORD untilMinute = 60000 - std::min<DWORD>(60000, ::GetTickCount() - recordStart);
    ::Sleep(untilMinute);
    ::PostMessageA(main, WM_KEYDOWN, 'X', 0);
    const double recordedSeconds = (::GetTickCount() - recordStart) / 1000.0;
    EXPECT_EQ(WaitForStatusBarPart(bar, 4, " ReSync: 0", 5000).find(" ReSync: "), 0u);

    // A folder that cannot be made: the message names the reason, and the pictures go on.
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((folder + "\\*.mpg").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << "no recording in " << folder;
    ::FindClose(find);
    const std::string recording = done + "\\" + entry.cFileName;
    ::RemoveDirectoryA(done.c_str());
    ASSERT_TRUE(::MoveFileA(folder.c_str(), done.c_str()));
    HANDLE blocker = ::CreateFileA(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(blocker, INVALID_HANDLE_VALUE);
    ::CloseHandle(blocker);
    ::PostMessageA(main, WM_KEYDOWN, 'X', 0);
    auto box = WaitForMessageBox(Id(), 10000);
    ASSERT_TRUE(box.has_value());
    EXPECT_NE(box->text.find(L"In den Aufnahmeordner kann nicht geschrieben werden"), std::wstring::npos);
    SaveScreenshot(nullptr, ScreenshotPath("timeshift-unwritable.bmp"));
    PressButton(box->window, IDOK);
    ExpectPicturesGoOn("after the message");
    CloseViewer();
    ::DeleteFileA(folder.c_str());
    EXPECT_TRUE(WaitForNoFfmpeg(10000));

    // Continuing showed the picture of the pause, not live (which is 500 pictures on in the
    // 750 of the media's loop).
    std::vector<Match> matches[2];
    std::thread other([&] { matches[1] = NearestPictures({paused, resumed}, media, 1); });
    matches[0] = NearestPictures({paused, resumed}, media, 0);
    other.join();
    const int stream = matches[1][0].psnr > matches[0][0].psnr ? 1 : 0;
    const Match& atPause = matches[stream][0];
    const Match& afterPause = matches[stream][1];
    EXPECT_GE(atPause.psnr, 30.0);
    EXPECT_GE(afterPause.psnr, 30.0);
    const long on = (afterPause.picture - atPause.picture + atPause.pictures) % std::max(1L, atPause.pictures);
    std::cout << "continued " << on << " pictures after the paused one (" << atPause.psnr << " dB, "
              << afterPause.psnr << " dB)\n";
    EXPECT_LE(on, 50) << "paused at " << atPause.picture << ", continued at " << afterPause.picture;

    // The recording: as long as it ran (the wall clock between the keys), picture and sound,
    // without a decoding error. It follows the picture on screen from key to key; Page Down and
    // End skip nothing of it, so it holds the broadcast's minute whole.
    FileDecode video, audio;
    std::thread sound([&] { audio = DecodeFile(recording, L"-map 0:a:0 -f s16le -ac 2 -ar 48000", 3840); });
    video = DecodeFile(recording, L"-map 0:v:0 -vsync 0 -s 720x576 -pix_fmt yuyv422 -f rawvideo", kFrameBytes);
    sound.join();
    const double videoSeconds = video.chunks / 25.0;
    const double audioSeconds = audio.chunks * 0.02;
    std::cout << "recording " << recordedSeconds << " s: video " << videoSeconds << " s, audio "
              << audioSeconds << " s\n";
    EXPECT_TRUE(video.clean) << "exit code " << video.exitCode;
    EXPECT_TRUE(audio.clean) << "exit code " << audio.exitCode;
    for (double seconds : {videoSeconds, audioSeconds}) {
        // It follows the picture on screen: on a loaded machine the decoders' lag behind live at
        // either key makes it longer or shorter than the wall clock between them.
        EXPECT_GE(seconds, recordedSeconds - 3.0);
        EXPECT_LE(seconds, recordedSeconds + 3.0);
    }
}

}  // namespace
}  // namespace satlyx::viewer::testing
