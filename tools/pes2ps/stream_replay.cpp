#include "tools/pes2ps/stream_replay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"

namespace satlyx::tools {

size_t MemorySource::Read(uint8_t* dst, size_t n)
{
    const size_t count = std::min(n, bytes_.size() - position_);
    std::copy_n(bytes_.data() + position_, count, dst);
    position_ += count;
    return count;
}

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::string* error)
{
    std::error_code sizeError;
    const uint64_t size = std::filesystem::file_size(path, sizeError);
    std::ifstream in(path, std::ios::binary);
    if (sizeError || !in) {
        *error = "cannot open " + path + ": " +
                 (sizeError ? sizeError.message() : std::string("unreadable"));
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(std::move(in), size));
}

size_t FileSource::Read(uint8_t* dst, size_t n)
{
    in_.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n));
    return static_cast<size_t>(in_.gcount());
}

namespace {

// splitmix64: tiny and fully specified, so the slices are the same with every standard library.
class SliceRandom {
   public:
    explicit SliceRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

   private:
    uint64_t state_;
};

// One PID's connection as the stream thread sees it.
struct Intake {
    ByteSource* source = nullptr;
    std::vector<uint8_t> buffer;
    size_t readLimit = 0;
    size_t roundLimit = 0;
    uint64_t consumed = 0;
    bool ended = false;
    bool started = false;

    double Fraction() const
    {
        return ended || source->Size() == 0
                   ? 1.0
                   : static_cast<double>(consumed) / static_cast<double>(source->Size());
    }
};

constexpr std::chrono::milliseconds kPinPollInterval{5};

// Output queue capacity and pin block size for each output.
uint32_t QueueCapacity(ReplayOutput output)
{
    switch (output) {
        case ReplayOutput::ProgramStream:
            return 4718592;
        case ReplayOutput::VideoElementary:
            return 4194304;
        case ReplayOutput::AudioElementary:
            return 524288;
    }
    return 0;
}

size_t BlockSize(ReplayOutput output)
{
    switch (output) {
        case ReplayOutput::ProgramStream:
            return kProgramStreamBlock;
        case ReplayOutput::VideoElementary:
            return kVideoElementaryBlock;
        case ReplayOutput::AudioElementary:
            return kAudioElementaryBlock;
    }
    return 0;
}

// One round's reads from one connection: slices of 1..readLimit bytes until the connection
// "would block" (a random stop), the round limit is passed, keepReading says enough, or the
// recording ends. Returns the bytes read.
template <typename Push, typename KeepReading>
uint64_t ReadRound(Intake& intake, SliceRandom& random, Push push, KeepReading keepReading)
{
    uint64_t roundTotal = 0;
    while (!intake.ended && keepReading()) {
        const size_t want = 1 + random.Below(intake.readLimit);
        const size_t got = intake.source->Read(intake.buffer.data(), want);
        if (got == 0) {
            intake.ended = true;
            break;
        }
        push(intake.buffer.data(), got);
        intake.consumed += got;
        intake.started = true;
        roundTotal += got;
        if (roundTotal > intake.roundLimit || random.Below(4) == 0) {
            break;
        }
    }
    return roundTotal;
}

}  // namespace

ReplaySummary ReplayStreams(ByteSource* video, ByteSource* audio, const ReplaySettings& settings,
                            const BlockSink& sink)
{
    const ReplayOutput output = settings.output;
    const bool useVideo = output != ReplayOutput::AudioElementary;
    const bool useAudio = output != ReplayOutput::VideoElementary;

    capture::SampleQueue queue;
    if (!queue.Allocate(QueueCapacity(output), 1)) {
        throw std::bad_alloc();
    }
    capture::PipelineHooks hooks = capture::QuietPipelineHooks();
    if (settings.debugLine) {
        hooks.debugLine = settings.debugLine;
    }
    capture::StreamPipeline pipeline(&queue, hooks);

    ReplaySummary summary;
    std::atomic<uint64_t> bytesOut{0};
    std::atomic<uint64_t> blocksOut{0};
    std::atomic<bool> sinkFailed{false};
    // The output pin's worker: it polls for a whole block every 5 ms, as the pin does, and reads
    // it; once the queue is aborted it takes the short rest. The audio pin ends a block at the
    // mark, as its samples do.
    std::thread reader([&] {
        const size_t blockSize = BlockSize(output);
        std::vector<uint8_t> block(blockSize);
        for (;;) {
            if (!queue.HasData(0, blockSize) && !queue.IsAborted()) {
                std::this_thread::sleep_for(kPinPollInterval);
                continue;
            }
            bool hitMark = false;
            const size_t n = output == ReplayOutput::AudioElementary
                                 ? queue.ReadToMark(0, block.data(), blockSize, &hitMark)
                                 : queue.Read(0, block.data(), blockSize);
            if (hitMark) {
                queue.ClearMark();
            }
            if (n == 0) {
                if (hitMark) continue;
                break;
            }
            bytesOut += n;
            ++blocksOut;
            if (!sinkFailed && !sink(std::span<const uint8_t>(block.data(), n))) {
                sinkFailed = true;
            }
        }
    });

    // Should the intake throw, the reader must still be released and joined.
    struct ReaderGuard {
        capture::SampleQueue& queue;
        std::thread& thread;
        ~ReaderGuard()
        {
            if (thread.joinable()) {
                queue.Abort();
                thread.join();
            }
        }
    } readerGuard{queue, reader};

    SliceRandom random(settings.seed);
    Intake videoIntake{video, std::vector<uint8_t>(useVideo ? kVideoRoundLimit : 0),
                       kVideoReadLimit, kVideoRoundLimit};
    Intake audioIntake{audio, std::vector<uint8_t>(useAudio ? kAudioRoundLimit : 0),
                       kAudioReadLimit, kAudioRoundLimit};
    videoIntake.ended = videoIntake.started = !useVideo;
    audioIntake.ended = audioIntake.started = !useAudio;

    while (!videoIntake.ended || !audioIntake.ended) {
        ++summary.rounds;
        const auto pushVideo = [&](const uint8_t* p, size_t n) { pipeline.PushVideo(p, n); };
        const auto pushAudio = [&](const uint8_t* p, size_t n) { pipeline.PushAudio(p, n); };
        summary.videoBytesIn += ReadRound(videoIntake, random, pushVideo, [] { return true; });
        // A receiver sends both PIDs at their own rates at the same time: audio keeps pace with
        // the share of the video already received.
        summary.audioBytesIn += ReadRound(audioIntake, random, pushAudio, [&] {
            return !useVideo || audioIntake.Fraction() <= videoIntake.Fraction();
        });
        if (videoIntake.started && audioIntake.started) {
            switch (output) {
                case ReplayOutput::ProgramStream:
                    pipeline.MultiplexStep();
                    break;
                case ReplayOutput::VideoElementary:
                    pipeline.DeliverVideoElementary();
                    break;
                case ReplayOutput::AudioElementary:
                    pipeline.DeliverAudioElementary();
                    break;
            }
        }
    }
    // A file ends here, unlike a live stream: the open pack goes out padded, then the abort
    // lets the reader take the short rest.
    if (output == ReplayOutput::ProgramStream) {
        pipeline.PadAndEmitPack();
    }
    queue.Abort();
    reader.join();

    summary.bytesOut = bytesOut;
    summary.blocksOut = blocksOut;
    summary.sinkFailed = sinkFailed;
    summary.resyncCount = pipeline.resyncCount();
    return summary;
}

}  // namespace satlyx::tools
