/*
 * Sets up the pipeline, resets its input side and routes output and hooks for the parsing and
 * multiplexing stages. Both constructors reduce the destination to one output pointer, which
 * WriteOutput tests. A reset empties queues and inputs together, after which SearchSync must find
 * a new start.
 */
#include "capture/pipeline/stream_pipeline.h"

#include <new>
#include <thread>
#include <utility>

namespace satlyx::capture {

PipelineHooks QuietPipelineHooks()
{
    // An empty function, since a null sleep hook would really sleep.
    PipelineHooks hooks;
    hooks.sleep = [](std::chrono::milliseconds) {};
    hooks.debugLine = [](std::string_view) {};
    return hooks;
}

// With a queue, output_ points into this same object, so a copy would write through the original's
// adapter.
StreamPipeline::StreamPipeline(SampleQueue* outputQueue, PipelineHooks hooks)
    : queueOutput_(outputQueue),
      output_(outputQueue ? &queueOutput_ : nullptr),
      hooks_(std::move(hooks)),
      audioInput_(new uint8_t[kAudioInputCapacity]),
      videoInput_(AllocateLargeBuffer(kVideoInputCapacity))
{
    if (!videoInput_) throw std::bad_alloc();
}

StreamPipeline::StreamPipeline(PipelineOutput& output, PipelineHooks hooks)
    : queueOutput_(nullptr),
      output_(&output),
      hooks_(std::move(hooks)),
      audioInput_(new uint8_t[kAudioInputCapacity]),
      videoInput_(AllocateLargeBuffer(kVideoInputCapacity))
{
    if (!videoInput_) throw std::bad_alloc();
}

StreamPipeline::~StreamPipeline() = default;

void StreamPipeline::ResetPipeline()
{
    audioQueue_.Clear();
    videoQueue_.Clear();
    audioFill_ = 0;
    videoBegin_ = 0;
    videoFill_ = 0;
    // Without this, a new unit at the same offset would resume the old scan with its stale picture
    // starts.
    unitScan_.unit = kNoUnit;
    videoSkip_ = VideoSkip::None;
    videoSkipped_ = 0;
    // While this is unknown, PushVideo queues no pictures; a video PES header with a PTS sets it
    // again.
    currentVideoPts_ = kUnknownPts;
    previousVideoPts_ = kUnknownPts;
    audioTicksPerByte_ = kUnknownPts;
    audioRateConfirmed_ = false;
    audioStreamId_ = 0;
    videoSeen_.store(false, std::memory_order_relaxed);
    audioSeen_.store(false, std::memory_order_relaxed);
    discontinuity_ = false;
    // syncBase_, lastOut_ and lineEnd_ stay, because SearchSync adds the old line's length to
    // timeOffset_.
    waitingForSync_.store(true, std::memory_order_relaxed);
}

void StreamPipeline::WriteOutput(const uint8_t* data, size_t n)
{
    Reached(kFirstOutput);
    if (output_ && n > 0) output_->Write(data, n);
}

void StreamPipeline::ReportMilestone(Milestone step)
{
    static constexpr std::pair<Milestone, const char*> kSteps[] = {
        {kFirstSequenceHeader, "first sequence header"},
        {kFirstPictureQueued, "first picture queued"},
        {kSyncPoint, "sync point"},
        {kFirstOutput, "first output"},
    };
    // ResetPipeline leaves these bits set, so a later resync reports nothing.
    milestonesReached_ |= step;
    for (const auto& [milestone, name] : kSteps) {
        if (milestone == step) hooks_.milestone(name);
    }
}

void StreamPipeline::Sleep(std::chrono::milliseconds duration)
{
    if (hooks_.sleep) {
        hooks_.sleep(duration);
    } else {
        std::this_thread::sleep_for(duration);
    }
}

}  // namespace satlyx::capture
