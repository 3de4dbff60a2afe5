#pragma once
// Replays recorded PES streams through the capture pipeline as a file converter: slices of
// varying size, taken from whichever stream is behind in time, one output step after each, and
// the output collected in large blocks for the sink. At the end of the recordings the pipeline writes out
// what a live stream would hold back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace satlyx::tools {

// Where the recorded bytes of one PID come from.
class ByteSource {
   public:
    virtual ~ByteSource() = default;
    // The next 1..n bytes, valid until the next call; empty at the end (or on a read error, see
    // Failed). A source may hand out fewer bytes than asked, as a network read does.
    virtual std::span<const uint8_t> Next(size_t n) = 0;
    // The same, but a source that has to read now may read straight into room (which it may
    // fill whole), so that bytes meant for that room need no copy.
    virtual std::span<const uint8_t> NextInto(size_t n, std::span<uint8_t> /*room*/)
    {
        return Next(n);
    }
    virtual uint64_t Size() const = 0;
    virtual bool Failed() const { return false; }
};

class MemorySource : public ByteSource {
   public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::span<const uint8_t> Next(size_t n) override;
    uint64_t Size() const override { return bytes_.size(); }

   private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Reads the file in large blocks as it is consumed and hands out slices of them, so a long
// recording never sits in memory whole and a few hundred reads cover it.
class FileSource : public ByteSource {
   public:
    // Null with error filled when the file cannot be opened.
    static std::unique_ptr<FileSource> Open(const std::string& path, std::string* error);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::span<const uint8_t> Next(size_t n) override;
    std::span<const uint8_t> NextInto(size_t n, std::span<uint8_t> room) override;
    uint64_t Size() const override { return size_; }
    bool Failed() const override { return failed_; }
    // Bytes read at a time.
    static constexpr size_t kReadBlock = 256 * 1024;

   private:
    FileSource(int fd, uint64_t size);

    int fd_;
    uint64_t size_;
    bool failed_ = false;
    std::unique_ptr<uint8_t[]> buffer_;  // made when a read has no room to go to
    const uint8_t* block_ = nullptr;     // the block read last: buffer_ or the caller's room
    size_t bufferedFrom_ = 0;
    size_t bufferedTo_ = 0;
};

enum class ReplayOutput {
    ProgramStream,    // both streams, multiplexed (the "PS" pin)
    VideoElementary,  // video only (the "V_ES" pin)
    AudioElementary,  // audio only (the "A_ES" pin)
};

struct ReplaySettings {
    ReplayOutput output = ReplayOutput::ProgramStream;
    uint64_t seed = 1;  // drives the slice sizes; the same seed gives the same slices
    // Above 0: the recordings arrive as datagrams of datagramBytes, each lost at this rate
    // (percent, drawn from seed), the way a lossy UDP link delivers them.
    double lossPercent = 0;
    size_t datagramBytes = 1316;
    // Receives the pipeline's debugger lines ("ReSync !!!"); null discards them.
    std::function<void(std::string_view)> debugLine;
};

struct ReplaySummary {
    uint64_t videoBytesIn = 0;
    uint64_t audioBytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t blocksOut = 0;  // output pin blocks the output would fill, the last one possibly short
    uint64_t rounds = 0;     // output steps
    uint64_t resyncCount = 0;
    uint64_t datagramsLost = 0;
    bool sinkFailed = false;
};

// Called with the output bytes in order, in large blocks; false
// reports a write error (the replay still runs to the end).
using BlockSink = std::function<bool(std::span<const uint8_t>)>;

// Streams a source that the chosen output does not use may be null.
ReplaySummary ReplayStreams(ByteSource* video, ByteSource* audio, const ReplaySettings& settings,
                            const BlockSink& sink);

// The output pins' block sizes.
inline constexpr size_t kProgramStreamBlock = 147456;
inline constexpr size_t kVideoElementaryBlock = 131072;
inline constexpr size_t kAudioElementaryBlock = 1152;

}  // namespace satlyx::tools
