#include "viewer/playback/quiet_retry.h"

namespace satlyx::viewer {
namespace {

bool Reached(uint32_t nowMs, uint32_t dueMs)
{
    return static_cast<int32_t>(nowMs - dueMs) >= 0;
}

}  // namespace

RetryStep QuietRetry::Tick(uint32_t nowMs, bool streaming, bool flowing)
{
    if (streaming && flowing) {
        lastFlowMs_ = nowMs;
        flowedOnce_ = true;
        const bool wasWaiting = waiting_;
        waiting_ = false;
        retrying_ = false;
        return wasWaiting ? RetryStep::Recovered : RetryStep::Nothing;
    }
    if (!retrying_) {
        // A stream that flowed and stalled: the filter is asking the receiver again.
        if (streaming && flowedOnce_ && !waiting_ && nowMs - lastFlowMs_ >= kStalledMs) {
            waiting_ = true;
            return RetryStep::ShowWaiting;
        }
        return RetryStep::Nothing;
    }
    // A start went through: its stream either flows soon or stops the graph again.
    if (streaming) return RetryStep::Nothing;
    if (nowMs - breakMs_ > kAwayLimitMs) {
        retrying_ = false;
        waiting_ = false;
        return RetryStep::Ask;
    }
    if (!Reached(nowMs, nextStartMs_)) return RetryStep::Nothing;
    nextStartMs_ = nowMs + kRetryEveryMs;
    return RetryStep::StartAgain;
}

void QuietRetry::GraphStopped(uint32_t nowMs)
{
    if (!retrying_) {
        // The break began when the stream last flowed, if that was in this stretch of playback.
        breakMs_ = waiting_ && flowedOnce_ ? lastFlowMs_ : nowMs;
    }
    retrying_ = true;
    waiting_ = true;
    nextStartMs_ = nowMs + kFirstRetryMs;
}

void QuietRetry::RestartRunning(uint32_t nowMs)
{
    if (!retrying_) lastFlowMs_ = nowMs;
}

RetryStep QuietRetry::StartRefused()
{
    if (!retrying_) return RetryStep::Nothing;
    retrying_ = false;
    waiting_ = false;
    return RetryStep::Ask;
}

void QuietRetry::KeepTrying(uint32_t nowMs)
{
    retrying_ = false;
    GraphStopped(nowMs);
    nextStartMs_ = nowMs;
}

void QuietRetry::Forget()
{
    retrying_ = false;
    waiting_ = false;
}

}  // namespace satlyx::viewer
