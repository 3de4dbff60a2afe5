/*
 * Decides when open streams count as broken, when the next attempt at the receiver is due and when
 * to stop trying. Nothing here reads a clock or a socket: the caller passes in the time and the
 * closed flags. StreamWatch finds the break, and ReconnectSchedule then times the attempts until
 * Recovered() is called.
 */
#include "capture/stream/stream_recovery.h"

#include <algorithm>
#include <array>

namespace satlyx::capture {
namespace {

// Elapsed time on the wrapping millisecond clock.
uint32_t Since(uint32_t thenMs, uint32_t nowMs)
{
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFF00 to 0x00000100 gives 512
    // ms.
    return nowMs - thenMs;
}

}  // namespace

std::string_view StreamBreakText(StreamBreak cause)
{
    switch (cause) {
        case StreamBreak::ConnectionClosed:
            return "stream connection closed";
        case StreamBreak::Silence:
            return "no data from the receiver";
        case StreamBreak::None:
            break;
    }
    return "";
}

bool StreamSilent(uint32_t lastDataMs, uint32_t nowMs)
{
    return Since(lastDataMs, nowMs) >= kSilenceLimitMs;
}

StreamWatch::StreamWatch(bool videoOpen, bool audioOpen, uint32_t nowMs)
{
    video.open = videoOpen;
    audio.open = audioOpen;
    Reopened(nowMs);
}

void StreamWatch::Reopened(uint32_t nowMs)
{
    for (StreamActivity* stream : {&video, &audio}) {
        stream->lastDataMs = nowMs;
        stream->deliveredSinceOpen = false;
    }
}

bool StreamWatch::AllDeliveredSinceOpen() const
{
    // A stream that is not open counts as delivered, so a video-only session recovers on video
    // alone.
    return (!video.open || video.deliveredSinceOpen) && (!audio.open || audio.deliveredSinceOpen);
}

StreamBreak StreamWatch::Find(bool videoClosed, bool audioClosed, uint32_t nowMs) const
{
    if ((video.open && videoClosed) || (audio.open && audioClosed)) {
        return StreamBreak::ConnectionClosed;
    }
    for (const StreamActivity* stream : {&video, &audio}) {
        if (stream->open && StreamSilent(stream->lastDataMs, nowMs)) return StreamBreak::Silence;
    }
    return StreamBreak::None;
}

uint32_t ReconnectSchedule::DelayBefore(uint32_t attempt)
{
    constexpr std::array<uint32_t, 2> kDelays = {500, 1000};
    return kDelays[std::min<size_t>(attempt, kDelays.size() - 1)];
}

void ReconnectSchedule::Break(uint32_t nowMs)
{
    if (!broken_) {
        broken_ = true;
        brokenSinceMs_ = nowMs;
        attempts_ = 0;
        nextAttemptMs_ = nowMs + DelayBefore(0);
        return;
    }
    // The start of the break is kept, so a connection that opens and breaks again does not extend
    // kGiveUpMs.
    AttemptFailed(nowMs);
}

void ReconnectSchedule::AttemptFailed(uint32_t nowMs)
{
    ++attempts_;
    nextAttemptMs_ = nowMs + DelayBefore(attempts_);
}

bool ReconnectSchedule::AttemptDue(uint32_t nowMs) const
{
    // The signed difference keeps the order across the wrap: 500 ms before the due time it is
    // -500, so not due.
    return broken_ && static_cast<int32_t>(nowMs - nextAttemptMs_) >= 0;
}

bool ReconnectSchedule::GaveUp(uint32_t nowMs) const
{
    return broken_ && Since(brokenSinceMs_, nowMs) >= kGiveUpMs;
}

}  // namespace satlyx::capture
