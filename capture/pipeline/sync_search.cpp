// Finding a common start of audio and video, and the test that declares it lost.

#include <cmath>

#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::capture {

namespace {
constexpr double kSyncWindow = 5400;
constexpr double kSyncLostLimit = 45000;
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo33 = 8589934592.0;

// Audio minus video for the sync search, with the audio value taken back across a wrap.
double AudioAfterVideo(double audio, double video)
{
    if (std::fabs(audio - video) >= kTwo31) {
        if (audio > 1.5 * kTwo32) {
            audio -= kTwo33;
        } else if (audio > kTwo31) {
            audio -= kTwo32;
        }
    }
    return audio - video;
}

bool StartsWithDolbySync(std::span<const uint8_t> payload)
{
    return payload.size() >= 4 && payload[0] == 0x0B && payload[1] == 0x77;
}

bool FarApart(double a, double b)
{
    return std::fabs(PtsDiff(a, b)) > kSyncLostLimit;
}
}  // namespace

void StreamPipeline::SearchSync()
{
    Sleep(kSyncSearchPause);
    if (!videoQueue_.Empty()) videoSeen_.store(true, std::memory_order_relaxed);
    if (audioQueue_.Empty()) return;
    audioSeen_.store(true, std::memory_order_relaxed);

    while (!audioQueue_.Empty() && !videoQueue_.Empty()) {
        const QueuedPacket& audio = audioQueue_.Head();
        const QueuedPacket& video = videoQueue_.Head();
        const double audioPts = audio.pts;
        const double videoPts = video.pts;
        if (audioPts < 0) {
            audioQueue_.DropHead();
            continue;
        }
        if (audio.StreamId() == kPrivateStream1 && !StartsWithDolbySync(audio.payload)) {
            audioQueue_.DropHead();
            continue;
        }
        if (videoPts < 0) {
            videoQueue_.DropHead();
            continue;
        }
        if (audioPts <= videoPts) {
            audioQueue_.DropHead();
            continue;
        }
        if (!video.UnitStart()) {
            videoQueue_.DropHead();
            continue;
        }
        if (std::fabs(AudioAfterVideo(audioPts, videoPts)) > kSyncWindow) {
            audioQueue_.DropHead();
            videoQueue_.DropHead();
            continue;
        }
        if (syncBase_ >= 0 && lastOut_ >= 0) timeOffset_ += PtsDiff(lastOut_, syncBase_);
        if (hooks_.debugLine) hooks_.debugLine("ReSync !!!\r\n");
        syncBase_ = lastOut_ = videoPts;
        resyncCount_.store(resyncCount_.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
        waitingForSync_.store(false, std::memory_order_relaxed);
        return;
    }
}

bool StreamPipeline::SyncLost(double v0, double v1, double a0, double a1) const
{
    // An absent audio PTS stays unknown instead of becoming a small positive value.
    const double a0Led = a0 < 0 ? kUnknownPts : a0 + audioLead_;
    const double a1Led = a1 < 0 ? kUnknownPts : a1 + audioLead_;
    return FarApart(v0, a0Led) || FarApart(v0, lastOut_) || FarApart(v1, v0) ||
           FarApart(a1Led, a0Led) || discontinuity_;
}

}  // namespace satlyx::capture
