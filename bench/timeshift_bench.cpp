// What the timeshift store costs the stream thread: the recorded media replayed through the
// pipeline as the stream thread runs it, once with the output discarded (timeshift off) and once
// with every pack also kept in the store's ring file (timeshift on), interleaved, medians of CPU
// time; the difference scaled to one minute of a 4 Mbit/s stream. Also the store's disk writes
// against the stream's bytes, its memory for a small and a large ring, and the time from a seek
// to the first output block read back.
// timeshift_bench [RUNS]; SATLYX_MEDIA names the media folder, SATLYX_BENCH_LONG=1 picks the
// 5-minute pair of scripts/make-media --long. The ring file lives in TMPDIR (default /tmp).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_media.h"
#include "capture/timeshift/timeshift_store.h"
#include "common/time/clock.h"
#include "tools/pes2ps/stream_replay.h"

namespace {

using namespace satlyx;
using namespace satlyx::capture;

constexpr double kReferenceBytesPerMinute = 4e6 / 8 * 60;  // 4 Mbit/s

using satlyx::bench::Load;
using satlyx::bench::MediaDir;
using satlyx::bench::UseLongMedia;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Bytes this process has caused to be written to storage, as the kernel counts them.
uint64_t StorageWrites()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "write_bytes:") return value;
    }
    return 0;
}

uint64_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
    }
    return 0;
}

struct Run {
    double cpu = 0;
    uint64_t streamBytes = 0;
    uint64_t diskBytes = 0;
    uint64_t storageWrites = 0;
    double seconds = 0;  // stream time
    size_t indexEntries = 0;
};

Run Replay(const std::vector<uint8_t>& video, const std::vector<uint8_t>& audio,
           TimeshiftStore* store)
{
    tools::MemorySource v(video);
    tools::MemorySource a(audio);
    Run run;
    const uint64_t writesBefore = StorageWrites();
    const double before = CpuSeconds();
    const auto summary = tools::ReplayStreams(&v, &a, {}, [&](std::span<const uint8_t> block) {
        if (store) store->Write(block.data(), block.size());
        return true;
    });
    if (store) store->Flush();
    run.cpu = CpuSeconds() - before;
    run.streamBytes = summary.bytesOut;
    if (store) {
        run.diskBytes = store->BytesWrittenToDisk();
        run.seconds = double(store->LiveTicks()) / kTicksPerSecond;
        run.indexEntries = store->IndexEntries();
    }
    run.storageWrites = StorageWrites() - writesBefore;
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

StoreLimits Limits(uint32_t minutes)
{
    StoreLimits limits;
    limits.minutes = minutes;
    limits.reserveBytes = 0;
    return limits;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool longMedia = UseLongMedia();
    const auto video = Load(longMedia ? "video-4x3-long.pes" : "video-4x3.pes");
    const auto audio = Load(longMedia ? "audio-mp2-long.pes" : "audio-mp2.pes");
    if (video.empty() || audio.empty()) {
        std::fprintf(stderr, "timeshift_bench: media missing in %s (scripts/make-media)\n",
                     MediaDir().c_str());
        return 1;
    }

    std::vector<double> off;
    std::vector<double> on;
    Run last;
    for (int i = 0; i < runs; ++i) {
        off.push_back(Replay(video, audio, nullptr).cpu);
        TimeshiftStore store(PlatformStoreDisk(), SystemClock());
        if (store.Start(Limits(30)) == StoreState::Off) {
            std::fprintf(stderr, "timeshift_bench: no room for the store in the temporary folder\n");
            return 1;
        }
        last = Replay(video, audio, &store);
        on.push_back(last.cpu);
    }
    const double streamMinutes = last.seconds / 60;
    const double rateMbit = double(last.streamBytes) * 8 / last.seconds / 1e6;
    const double offCpu = Median(off);
    const double onCpu = Median(on);
    const double perReferenceMinute = kReferenceBytesPerMinute / (double(last.streamBytes) / streamMinutes);
    const double storeCpuPerMinute = (onCpu - offCpu) / streamMinutes * perReferenceMinute;

    std::printf("media: %.1f s of program stream, %.2f Mbit/s, %d interleaved runs, medians\n",
                last.seconds, rateMbit, runs);
    std::printf("CPU, timeshift off: %.3f s (%.3f s per minute of 4 Mbit/s)\n", offCpu,
                offCpu / streamMinutes * perReferenceMinute);
    std::printf("CPU, timeshift on:  %.3f s (%.3f s per minute of 4 Mbit/s)\n", onCpu,
                onCpu / streamMinutes * perReferenceMinute);
    std::printf("store's own CPU: %.4f s per minute of 4 Mbit/s = %.3f %% of a core (goal <= 0.2 %%)\n",
                storeCpuPerMinute, storeCpuPerMinute / 60 * 100);
    std::printf("disk writes: store %.1f MB, kernel write_bytes %.1f MB, stream %.1f MB: %.3f of the stream\n",
                double(last.diskBytes) / 1e6, double(last.storageWrites) / 1e6,
                double(last.streamBytes) / 1e6, double(last.diskBytes) / double(last.streamBytes));

    // Memory: the resident set after the same stream with a 1-minute and a 30-minute ring.
    for (const uint32_t minutes : {1u, 30u}) {
        const uint64_t before = ResidentKiB();
        TimeshiftStore store(PlatformStoreDisk(), SystemClock());
        store.Start(Limits(minutes));
        const Run run = Replay(video, audio, &store);
        std::printf("memory, %2u-minute ring: resident +%llu KiB over the run, %zu index entries "
                    "(16 bytes each), ring %.1f MB\n",
                    minutes, static_cast<unsigned long long>(ResidentKiB() - std::min(before, ResidentKiB())),
                    run.indexEntries, double(store.CapacityBytes()) / 1e6);
    }

    // Seek: from live to 30 s back (or the oldest picture), then the first output pin block.
    TimeshiftStore store(PlatformStoreDisk(), SystemClock());
    store.Start(Limits(30));
    Replay(video, audio, &store);
    std::vector<uint8_t> block(147456);
    const auto start = std::chrono::steady_clock::now();
    StoreCursor cursor{store.PositionAt(store.LiveTicks() - 30 * kTicksPerSecond), false};
    const size_t got = store.Read(cursor, block.data(), block.size());
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("seek 30 s back and read the first %zu-byte block: %.0f us\n", got, micros);
    return 0;
}
