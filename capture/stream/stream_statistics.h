#pragma once
// Byte counters of the running session and the bitrate snapshot that the status display polls.
// The stream thread writes the counters; the parameter interface reads them from another thread.

#include <atomic>
#include <cstdint>
#include <optional>

namespace satlyx::capture {

struct Bitrates {
    int64_t audioBitsPerSecond = 0;
    int64_t videoBitsPerSecond = 0;
};

class StreamStatistics {
   public:
    // All counters to 0 and the snapshot time to now.
    void Reset(uint32_t nowMs);

    void AddVideoBytes(uint64_t n) { videoBytes_.fetch_add(n, std::memory_order_relaxed); }
    void AddAudioBytes(uint64_t n) { audioBytes_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t VideoBytes() const { return videoBytes_.load(std::memory_order_relaxed); }
    uint64_t AudioBytes() const { return audioBytes_.load(std::memory_order_relaxed); }

    // Bit rates since the previous query, and a new snapshot; none (and no new rates) when no
    // millisecond has passed since it.
    std::optional<Bitrates> QueryBitrates(uint32_t nowMs);

   private:
    std::atomic<uint64_t> videoBytes_{0};
    std::atomic<uint64_t> audioBytes_{0};
    std::atomic<uint64_t> lastVideoBytes_{0};
    std::atomic<uint64_t> lastAudioBytes_{0};
    std::atomic<uint32_t> lastRateTime_{0};
};

}  // namespace satlyx::capture
