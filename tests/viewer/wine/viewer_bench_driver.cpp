// Times vistrel.exe as its user sees it, for scripts/bench-viewer: the launch until the first
// picture, then favourite switches (F5 and F7 in turn) until the first picture of the new
// channel. A picture counts when the stand-in renderer logs its first frame ("video-renderer
// first frame at MS", wall-clock milliseconds) once for every start of the graph. With MOVES,
// timeshift is on and the keys Page Up and End in turn move the picture in time, each until the
// renderer's first picture after the capture filter flushed the graph. Prints one line per
// figure ("launch S", "switch S", "move S") and ends the viewer. With SATLYX_TIMELINE set, the
// launch, each key and each first picture also go into that file beside the steps the viewer
// and the filter mark there.
//
// SATLYX_BENCH_WATCH_MS is how long the user watches each picture before the next key (default
// 1500; 0 zaps on the moment the picture shows).
//
//   viewer_bench_driver [SWITCHES [VIEWER-OPTIONS [MOVES]]]
//   (VISTREL_TEST_RECEIVER=address:port, SATLYX_STANDIN_LOG, SATLYX_TIMELINE,
//    SATLYX_BENCH_WATCH_MS)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/playback/standins/first_frame_log.h"
#include "viewer_driver_win.h"

namespace satlyx::viewer::testing {
namespace {

constexpr DWORD kPictureWaitMs = 60000;
// A user watches a moment before the next key.
constexpr DWORD kDefaultWatchMs = 1500;

std::string LogPath()
{
    char path[MAX_PATH] = {};
    ::GetEnvironmentVariableA("SATLYX_STANDIN_LOG", path, MAX_PATH);
    return path;
}

// The times of every line with the marker logged so far.
std::vector<long long> MarkedTimes(const std::string& marker)
{
    std::ifstream in(LogPath(), std::ios::binary);
    std::vector<long long> times;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(marker, 0) == 0) times.push_back(std::atoll(line.c_str() + marker.size()));
    }
    return times;
}

// Waits for the line number `count` (1-based) with the marker; its time, or 0 after the wait.
long long WaitForMarker(const char* marker, size_t count)
{
    for (DWORD waited = 0; waited < kPictureWaitMs; waited += 10) {
        std::vector<long long> times = MarkedTimes(marker);
        if (times.size() >= count) return times[count - 1];
        ::Sleep(10);
    }
    return 0;
}

long long WaitForFirstFrame(size_t count)
{
    return WaitForMarker(standins::kFirstFrameMarker, count);
}

// A step the driver sees, at the wall-clock time it happened, in the viewer's timeline file.
void MarkTimeline(long long at, const char* step)
{
    char path[MAX_PATH] = {};
    if (::GetEnvironmentVariableA("SATLYX_TIMELINE", path, MAX_PATH) == 0) return;
    std::FILE* file = std::fopen(path, "ab");
    if (!file) return;
    std::fprintf(file, "%lld %s\n", at, step);
    std::fclose(file);
}

void WriteText(HKEY key, const char* name, const std::string& text, DWORD size)
{
    std::string bytes = text;
    bytes.resize(size, '\0');
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), size);
}

bool WriteBenchSettings(const std::string& address, int port, bool timeshift)
{
    if (!WriteExistingSettings(address, port)) return false;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD minutes = timeshift ? 5 : 0;
    ::RegSetValueExA(key, "TimeshiftMinutes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minutes),
                     4);
    WriteText(key, "FavoriteData5", "6dcb:00c00000:0437:0001:1:0", 64);
    WriteText(key, "FavoriteName5", "Hanse Zwei", 64);
    WriteText(key, "FavoriteData7", "6dca:00c00000:0437:0001:1:0", 64);
    WriteText(key, "FavoriteName7", "Hanse Eins", 64);
    ::RegCloseKey(key);
    return true;
}

// Page Up and End in turn, each to the first picture after the flush it brings.
int TimeMoves(HWND main, int moves, DWORD watchMs)
{
    // Something to go back into.
    ::Sleep(12000);
    const size_t before = MarkedTimes(standins::kPictureAfterFlushMarker).size();
    for (int i = 0; i < moves; ++i) {
        ::Sleep(watchMs);
        const long long pressed = standins::UnixMilliseconds();
        PostKey(main, i % 2 == 0 ? VK_PRIOR : VK_END);
        const long long shown =
            WaitForMarker(standins::kPictureAfterFlushMarker, before + static_cast<size_t>(i) + 1);
        if (shown == 0) {
            std::fprintf(stderr, "viewer_bench_driver: no picture after move %d\n", i + 1);
            return 1;
        }
        std::printf("move %.3f\n", static_cast<double>(shown - pressed) / 1000.0);
        std::fflush(stdout);
    }
    return 0;
}

int Run(int switches, const std::string& viewerOptions, DWORD watchMs, int moves)
{
    auto receiver = SimulatedReceiver();
    if (!receiver) {
        std::fprintf(stderr, "viewer_bench_driver: VISTREL_TEST_RECEIVER is not set\n");
        return 2;
    }
    if (!WriteBenchSettings(receiver->first, receiver->second, moves > 0)) {
        std::fprintf(stderr, "viewer_bench_driver: the settings could not be written\n");
        return 1;
    }
    ::DeleteFileA(LogPath().c_str());
    const long long launched = standins::UnixMilliseconds();
    MarkTimeline(launched, "launch");
    ViewerProcess viewer(viewerOptions);
    if (!viewer.Started()) {
        std::fprintf(stderr, "viewer_bench_driver: vistrel.exe did not start\n");
        return 1;
    }
    const long long first = WaitForFirstFrame(1);
    if (first == 0) {
        std::fprintf(stderr, "viewer_bench_driver: no picture after the launch\n");
        return 1;
    }
    MarkTimeline(first, "first picture shown");
    std::printf("launch %.3f\n", static_cast<double>(first - launched) / 1000.0);
    std::fflush(stdout);
    HWND main = WaitForMainWindow(viewer.Id(), kPictureWaitMs);
    if (!main) {
        std::fprintf(stderr, "viewer_bench_driver: no main window\n");
        return 1;
    }
    int result = 0;
    for (int i = 0; i < switches; ++i) {
        if (watchMs > 0) ::Sleep(watchMs);
        const long long pressed = standins::UnixMilliseconds();
        MarkTimeline(pressed, "key");
        PostKey(main, i % 2 == 0 ? VK_F5 : VK_F7);
        const long long shown = WaitForFirstFrame(static_cast<size_t>(i) + 2);
        if (shown == 0) {
            std::fprintf(stderr, "viewer_bench_driver: no picture after switch %d\n", i + 1);
            result = 1;
            break;
        }
        MarkTimeline(shown, "first picture shown");
        std::printf("switch %.3f\n", static_cast<double>(shown - pressed) / 1000.0);
        std::fflush(stdout);
    }
    if (result == 0 && moves > 0) result = TimeMoves(main, moves, watchMs);
    ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    viewer.WaitForExit(30000);
    return result;
}

}  // namespace
}  // namespace satlyx::viewer::testing

int main(int argc, char** argv)
{
    const int switches = argc > 1 ? std::atoi(argv[1]) : 5;
    const int moves = argc > 3 ? std::atoi(argv[3]) : 0;
    const char* watch = std::getenv("SATLYX_BENCH_WATCH_MS");
    const int watchMs = watch && *watch
                            ? std::atoi(watch)
                            : static_cast<int>(satlyx::viewer::testing::kDefaultWatchMs);
    return satlyx::viewer::testing::Run(switches < 0 ? 0 : switches, argc > 2 ? argv[2] : "",
                                        static_cast<DWORD>(watchMs < 0 ? 0 : watchMs),
                                        moves < 0 ? 0 : moves);
}
