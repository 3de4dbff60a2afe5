#include "tools/pes2ps/stream_replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::tools {

std::span<const uint8_t> MemorySource::Next(size_t n)
{
    const size_t count = std::min(n, bytes_.size() - position_);
    const auto slice = bytes_.subspan(position_, count);
    position_ += count;
    return slice;
}

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = "cannot open " + path + ": " +
                 (S_ISREG(status.st_mode) ? std::strerror(errno) : "not a regular file");
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<uint64_t>(status.st_size)));
}

FileSource::FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}

FileSource::~FileSource()
{
    ::close(fd_);
}

std::span<const uint8_t> FileSource::Next(size_t n)
{
    return NextInto(n, {});
}

// A few hundred reads for a long recording, each small enough to stay in the processor's cache
// until the pipeline has looked at it.
std::span<const uint8_t> FileSource::NextInto(size_t n, std::span<uint8_t> room)
{
    if (failed_ || n == 0) return {};
    if (bufferedFrom_ == bufferedTo_) {
        uint8_t* target = room.data();
        size_t size = room.size();
        if (size < kReadBlock) {
            if (!buffer_) buffer_.reset(new uint8_t[kReadBlock]);
            target = buffer_.get();
            size = kReadBlock;
        }
        ssize_t got;
        do {
            got = ::read(fd_, target, std::min(size, kReadBlock));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            failed_ = got < 0;
            return {};
        }
        block_ = target;
        bufferedFrom_ = 0;
        bufferedTo_ = static_cast<size_t>(got);
    }
    const size_t count = std::min(n, bufferedTo_ - bufferedFrom_);
    const std::span<const uint8_t> slice(block_ + bufferedFrom_, count);
    bufferedFrom_ += count;
    return slice;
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

// One PID's recording as the replay takes it in.
struct Intake {
    ByteSource* source = nullptr;
    bool used = false;
    bool ended = false;
    bool lossPending = false;  // datagrams went missing since the last one pushed
};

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
    return 1;
}

// Bytes taken in at a time: small enough that even a recording of tiny pictures queues far
// fewer than the 200 packets a queue holds between two steps.
constexpr size_t kSliceLimit = 8192;
// Output is handed to the sink in blocks of this size: few writes, and a buffer small enough to
// stay in the processor's cache between the pipeline's copy and the sink's.
constexpr size_t kOutputBlock = 256 * 1024;
constexpr size_t kPackSize = 2048;

// A file has no real time and nobody reads concurrently: instead of the output queue the live
// pins read, the output collects in one small buffer that goes to the sink whenever it is full.
class BufferedOutput final : public capture::PipelineOutput {
   public:
    BufferedOutput(const BlockSink& sink, ReplaySummary& summary)
        : sink_(sink), summary_(summary), buffer_(new uint8_t[kOutputBlock])
    {
    }
    void Write(const uint8_t* data, size_t n) override
    {
        if (data == buffer_.get() + fill_) {
            fill_ += n;  // a pack built in PackSpace
            return;
        }
        if (fill_ + n > kOutputBlock) Flush();
        if (n >= kOutputBlock) {
            Hand({data, n});
            return;
        }
        std::memcpy(buffer_.get() + fill_, data, n);
        fill_ += n;
    }
    // The audio pin's sample boundary means nothing in a file.
    void SetMark() override {}
    uint8_t* PackSpace() override
    {
        if (fill_ + kPackSize > kOutputBlock) Flush();
        return buffer_.get() + fill_;
    }
    void Flush()
    {
        Hand({buffer_.get(), fill_});
        fill_ = 0;
    }

   private:
    void Hand(std::span<const uint8_t> bytes)
    {
        if (bytes.empty()) return;
        summary_.bytesOut += bytes.size();
        if (!summary_.sinkFailed && !sink_(bytes)) summary_.sinkFailed = true;
    }

    const BlockSink& sink_;
    ReplaySummary& summary_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t fill_ = 0;
};

// The newest PTS queued for a stream, or unknown when its queue is empty.
double NewestPts(const capture::PacketQueue& queue)
{
    return queue.Empty() ? capture::kUnknownPts : queue.PtsAt(queue.Size() - 1);
}

}  // namespace

ReplaySummary ReplayStreams(ByteSource* video, ByteSource* audio, const ReplaySettings& settings,
                            const BlockSink& sink)
{
    const ReplayOutput output = settings.output;
    capture::PipelineHooks hooks = capture::QuietPipelineHooks();
    if (settings.debugLine) {
        hooks.debugLine = settings.debugLine;
    }
    ReplaySummary summary;
    BufferedOutput buffered(sink, summary);
    capture::StreamPipeline pipeline(buffered, hooks);

    SliceRandom random(settings.seed);
    Intake videoIntake{video, output != ReplayOutput::AudioElementary};
    Intake audioIntake{audio, output != ReplayOutput::VideoElementary};
    videoIntake.ended = !videoIntake.used;
    audioIntake.ended = !audioIntake.used;

    // Takes in the stream that is behind in time: the one whose newest queued packet is older,
    // or whose queue is empty. The multiplexer then always has both streams to interleave and
    // its queues stay short, so nothing is ever dropped from them, whatever the bit rates.
    const auto videoNext = [&] {
        if (audioIntake.ended) return true;
        if (videoIntake.ended) return false;
        if (output != ReplayOutput::ProgramStream) return true;
        const double videoPts = NewestPts(pipeline.VideoQueue());
        const double audioPts = NewestPts(pipeline.AudioQueue());
        if (videoPts < 0) return true;
        if (audioPts < 0) return false;
        return capture::PtsDiff(videoPts, audioPts) <= 0;
    };
    const auto step = [&] {
        ++summary.rounds;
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
    };

    const bool lossy = settings.lossPercent > 0;
    const auto lost = [&] {
        return static_cast<double>(random.Below(1000000)) < settings.lossPercent * 10000;
    };
    while (!videoIntake.ended || !audioIntake.ended) {
        const bool isVideo = videoNext();
        Intake& intake = isVideo ? videoIntake : audioIntake;
        const size_t want = lossy ? settings.datagramBytes : 1 + random.Below(kSliceLimit);
        // Video is read straight into the pipeline's input buffer.
        uint8_t* const room = isVideo ? pipeline.VideoInputRoom(FileSource::kReadBlock) : nullptr;
        const auto got = room ? intake.source->NextInto(want, {room, FileSource::kReadBlock})
                              : intake.source->Next(want);
        if (lossy && !got.empty() && lost()) {
            // The next datagram that arrives tells of the gap.
            intake.lossPending = true;
            ++summary.datagramsLost;
            continue;
        }
        if (intake.lossPending && !got.empty()) {
            intake.lossPending = false;
            if (isVideo) {
                pipeline.NoteVideoLoss();
            } else {
                pipeline.NoteAudioLoss();
            }
        }
        if (got.empty()) {
            intake.ended = true;
            if (isVideo) {
                pipeline.EndVideoInput();
            } else {
                pipeline.EndAudioInput();
            }
        } else if (isVideo) {
            pipeline.PushVideo(got.data(), got.size());
            summary.videoBytesIn += got.size();
        } else {
            pipeline.PushAudio(got.data(), got.size());
            summary.audioBytesIn += got.size();
        }
        step();
    }
    if (output == ReplayOutput::ProgramStream) {
        pipeline.PadAndEmitPack();
    }
    buffered.Flush();

    const size_t blockSize = BlockSize(output);
    summary.blocksOut = (summary.bytesOut + blockSize - 1) / blockSize;
    summary.resyncCount = pipeline.resyncCount();
    return summary;
}

}  // namespace satlyx::tools
