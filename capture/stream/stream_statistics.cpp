/*
 * Turns the running byte totals into average bit rates by differencing them against the snapshot
 * left by the previous query or reset.
 */
#include "capture/stream/stream_statistics.h"

#include <algorithm>

namespace satlyx::capture {

void StreamStatistics::Reset(uint32_t nowMs)
{
    videoBytes_ = 0;
    audioBytes_ = 0;
    lastVideoBytes_ = 0;
    lastAudioBytes_ = 0;
    lastRateTime_ = nowMs;
}

std::optional<Bitrates> StreamStatistics::QueryBitrates(uint32_t nowMs)
{
    // Unsigned subtraction survives a wrap of the millisecond clock: 5 - 0xFFFFFFFB gives 10.
    auto elapsed = static_cast<int32_t>(nowMs - lastRateTime_.load());
    uint64_t video = VideoBytes();
    uint64_t audio = AudioBytes();
    int64_t dV = std::max<int64_t>(0, static_cast<int64_t>(video - lastVideoBytes_.load()));
    int64_t dA = std::max<int64_t>(0, static_cast<int64_t>(audio - lastAudioBytes_.load()));
    lastVideoBytes_ = video;
    lastAudioBytes_ = audio;
    lastRateTime_ = nowMs;
    if (elapsed <= 0) {
        return std::nullopt;
    }
    // 8 bits times 1000 ms: 125000 bytes in 500 ms give 2000000 bit/s.
    return Bitrates{dA * 8000 / elapsed, dV * 8000 / elapsed};
}

}  // namespace satlyx::capture
