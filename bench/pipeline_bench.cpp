// Pipeline throughput on real media: MB of PES input per CPU-second of the whole process (the
// replay's work), for the program stream and the two elementary outputs, next to memcpy of the
// same bytes. The recordings are read into memory first, so no disk time is counted.
// SATLYX_BENCH_LONG=1 uses the 5-minute pair of scripts/make-media --long.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_media.h"
#include "tools/pes2ps/stream_replay.h"

namespace {

using satlyx::tools::ReplayOutput;

using satlyx::bench::Load;
using satlyx::bench::MediaDir;
using satlyx::bench::UseLongMedia;

const std::vector<uint8_t>& Video()
{
    static const std::vector<uint8_t> bytes =
        Load(UseLongMedia() ? "video-4x3-long.pes" : "video-4x3.pes");
    return bytes;
}

const std::vector<uint8_t>& Audio()
{
    static const std::vector<uint8_t> bytes =
        Load(UseLongMedia() ? "audio-mp2-long.pes" : "audio-mp2.pes");
    return bytes;
}

void BM_Replay(benchmark::State& state, ReplayOutput output)
{
    if (Video().empty() || Audio().empty()) {
        state.SkipWithError("media missing: run scripts/make-media build/media");
        return;
    }
    satlyx::tools::ReplaySettings settings;
    settings.output = output;
    uint64_t inputBytes = 0;
    uint64_t outputBytes = 0;
    for (auto _ : state) {
        satlyx::tools::MemorySource video(Video());
        satlyx::tools::MemorySource audio(Audio());
        const auto summary =
            satlyx::tools::ReplayStreams(&video, &audio, settings, [](std::span<const uint8_t> b) {
                benchmark::DoNotOptimize(b.data());
                return true;
            });
        inputBytes += summary.videoBytesIn + summary.audioBytesIn;
        outputBytes += summary.bytesOut;
    }
    state.SetBytesProcessed(static_cast<int64_t>(inputBytes));
    state.counters["out_MB"] = benchmark::Counter(static_cast<double>(outputBytes) / 1e6,
                                                  benchmark::Counter::kAvgIterations);
}

// The reference: copying the same bytes in the pipeline's read size, the least any program that
// passes them on must spend.
void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> block(256 * 1024);
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (const auto* input : {&Video(), &Audio()}) {
            for (size_t at = 0; at < input->size(); at += block.size()) {
                const size_t n = std::min(block.size(), input->size() - at);
                std::memcpy(block.data(), input->data() + at, n);
                benchmark::DoNotOptimize(block.data());
                benchmark::ClobberMemory();
                bytes += n;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(BM_Replay, program_stream, ReplayOutput::ProgramStream)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Replay, video_elementary, ReplayOutput::VideoElementary)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Replay, audio_elementary, ReplayOutput::AudioElementary)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Name("BM_Memcpy/same_bytes")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
