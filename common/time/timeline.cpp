/*
 * Appends a timestamped line to a file for each marked step. The settings live in one sink, filled
 * from the environment on first use and replaceable through Configure. The lock guards path and
 * clock, while the atomic flag is read without it, so marks that are off never wait.
 */
#include "common/time/timeline.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace satlyx::timeline {
namespace {

struct Sink {
    std::mutex lock;
    std::string path;
    std::function<int64_t()> clock;
    std::atomic<bool> enabled{false};
};

int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Sink& TheSink()
{
    // Never deleted, so marks made while static objects are destroyed at exit still find it.
    static Sink* sink = [] {
        auto* s = new Sink;
        const char* path = std::getenv(kEnvironmentVariable);
        if (path != nullptr && *path != '\0') {
            s->path = path;
            s->enabled = true;
        }
        return s;
    }();
    return *sink;
}

}  // namespace

bool Enabled()
{
    return TheSink().enabled.load(std::memory_order_relaxed);
}

void Mark(std::string_view step)
{
    Sink& sink = TheSink();
    if (!sink.enabled.load(std::memory_order_relaxed)) return;
    std::lock_guard guard(sink.lock);
    // The clock runs with the lock held, so it must not call Mark or Configure itself.
    const int64_t now = sink.clock ? sink.clock() : WallClockMs();
    std::string line = std::to_string(now);
    line += ' ';
    line += step;
    line += '\n';
    // One write per line: the other modules of the process append to the same file.
    std::FILE* file = std::fopen(sink.path.c_str(), "ab");
    if (file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void Configure(const std::string& path, std::function<int64_t()> clock)
{
    Sink& sink = TheSink();
    std::lock_guard guard(sink.lock);
    sink.path = path;
    sink.clock = std::move(clock);
    sink.enabled = !path.empty();
}

}  // namespace satlyx::timeline
