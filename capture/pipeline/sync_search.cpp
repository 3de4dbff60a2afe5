// Finding a common start of audio and video, and the test that declares it lost.

#include <algorithm>
#include <cmath>

#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::capture {

namespace {
// How far after a unit start the first audio packet may lie. The picture starts at the unit
// start and the sound joins at its own time: both keep their distance to the sync point on the
// output time line, so they stay in step however late the sound comes. A receiver sends the
// video from the last sequence header and the audio from the live position, so waiting for
// audio that starts with the picture costs up to a GOP. The bound keeps the first audio within
// the loss-of-sync limit of the picture it joins (audio is carried ahead by audioLead).
constexpr double kSyncLostLimit = 45000;
constexpr double kJoinWindow = kSyncLostLimit - StreamPipeline::kAudioLead;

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
        // Wrap-aware: a head just past the wrap lies after one just before it.
        const double audioAfter = PtsDiff(audioPts, videoPts);
        if (audioAfter <= 0) {
            audioQueue_.DropHead();
            continue;
        }
        if (!video.UnitStart()) {
            videoQueue_.DropHead();
            continue;
        }
        if (audioAfter > kJoinWindow) {
            // The audio head may be the one the next unit start needs.
            videoQueue_.DropHead();
            continue;
        }
        if (syncBase_ >= 0 && lastOut_ >= 0) {
            double length = PtsDiff(lastOut_, syncBase_);
            if (lineEnd_ >= 0) length = std::max(length, PtsDiff(lineEnd_, syncBase_));
            timeOffset_ += length;
        }
        lineEnd_ = kUnknownPts;
        if (hooks_.debugLine) hooks_.debugLine("ReSync !!!\r\n");
        Reached(kSyncPoint);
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
