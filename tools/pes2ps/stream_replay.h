#pragma once
// Replays recorded PES streams through the capture pipeline the way the stream thread drives it:
// slices of varying size like network reads within the per-round limits, one output step per
// round, and a second thread that takes fixed-size blocks out of the output queue as the output
// pin does.

#include <cstddef>
#include <cstdint>
#include <fstream>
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
    // Copies up to n bytes into dst; 0 at the end (or on a read error, see Failed).
    virtual size_t Read(uint8_t* dst, size_t n) = 0;
    virtual uint64_t Size() const = 0;
    virtual bool Failed() const { return false; }
};

class MemorySource : public ByteSource {
   public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t Read(uint8_t* dst, size_t n) override;
    uint64_t Size() const override { return bytes_.size(); }

   private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Reads the file as it is consumed, so a long recording never sits in memory whole.
class FileSource : public ByteSource {
   public:
    // Null with error filled when the file cannot be opened.
    static std::unique_ptr<FileSource> Open(const std::string& path, std::string* error);
    size_t Read(uint8_t* dst, size_t n) override;
    uint64_t Size() const override { return size_; }
    bool Failed() const override { return in_.bad(); }

   private:
    FileSource(std::ifstream in, uint64_t size) : in_(std::move(in)), size_(size) {}
    std::ifstream in_;
    uint64_t size_;
};

enum class ReplayOutput {
    ProgramStream,    // both streams, multiplexed (the "PS" pin)
    VideoElementary,  // video only (the "V_ES" pin)
    AudioElementary,  // audio only (the "A_ES" pin)
};

struct ReplaySettings {
    ReplayOutput output = ReplayOutput::ProgramStream;
    uint64_t seed = 1;  // drives the slice sizes; the same seed gives the same slices
    // Receives the pipeline's debugger lines ("ReSync !!!"); null discards them.
    std::function<void(std::string_view)> debugLine;
};

struct ReplaySummary {
    uint64_t videoBytesIn = 0;
    uint64_t audioBytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t blocksOut = 0;  // blocks the reader thread took, the last one possibly short
    uint64_t rounds = 0;
    uint64_t resyncCount = 0;
    bool sinkFailed = false;
};

// Called on the reader thread with every block taken from the output queue; false reports a
// write error (the replay still runs to the end so that the writer never blocks forever).
using BlockSink = std::function<bool(std::span<const uint8_t>)>;

// Streams a source that the chosen output does not use may be null.
ReplaySummary ReplayStreams(ByteSource* video, ByteSource* audio, const ReplaySettings& settings,
                            const BlockSink& sink);

// Per-round and per-read limits of the stream thread, and the output pins' block sizes.
inline constexpr size_t kVideoReadLimit = 131072;
inline constexpr size_t kAudioReadLimit = 16384;
inline constexpr size_t kVideoRoundLimit = 524288;
inline constexpr size_t kAudioRoundLimit = 65536;
inline constexpr size_t kProgramStreamBlock = 147456;
inline constexpr size_t kVideoElementaryBlock = 131072;
inline constexpr size_t kAudioElementaryBlock = 1152;

}  // namespace satlyx::tools
