// Finding a common start of audio and video, and the test that declares it lost.

#include <algorithm>
#include <cmath>

#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::capture {

namespace {
constexpr double kSyncWindow = 5400;
// How far after a unit start the first audio chunk may lie when the narrow window has already
// missed one unit start: with packets of several frames the chunk times repeat with the GOP, so
// for some offsets of audio against video no chunk ever falls into the window. Output
// timestamps keep each stream's distance to the sync point, so a later first chunk only makes
// the sound start a little after the picture; it stays well inside the loss-of-sync limit.
constexpr double kOverlapWindow = 21600;
constexpr double kSyncLostLimit = 45000;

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
        const bool overlaps = rejectedUnitStarts_ > 0 && audioAfter <= kOverlapWindow;
        if (audioAfter > kSyncWindow && !overlaps) {
            // The first miss drops the audio head too, as the narrow search always did; after
            // that the audio head may be the one the next unit start needs.
            if (rejectedUnitStarts_ == 0) audioQueue_.DropHead();
            ++rejectedUnitStarts_;
            videoQueue_.DropHead();
            continue;
        }
        rejectedUnitStarts_ = 0;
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
