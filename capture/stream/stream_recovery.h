#pragma once
// When the stream thread calls a stream broken, when it tries the receiver again and when it
// gives up. A receiver that reboots, a Wi-Fi that drops for a few seconds or a cable pulled and
// put back should cost a few seconds of picture, not the session: the thread asks for its
// streams again, backing off so that a receiver that stays away costs nothing, and gives up
// only when the consumers' own wait for data would have run out anyway.

#include <cstdint>
#include <string_view>

namespace satlyx::capture {

// What made the stream thread call its streams broken.
enum class StreamBreak {
    None,
    ConnectionClosed,  // a TCP stream connection read 0 bytes or failed (reset)
    Silence,           // nothing arrived on a stream for kSilenceLimitMs
};

std::string_view StreamBreakText(StreamBreak cause);

// A stream that delivered nothing for this long is broken: a live programme never pauses that
// long, and a receiver that went away over UDP (or a TCP peer that vanished without a reset)
// says nothing else.
inline constexpr uint32_t kSilenceLimitMs = 3000;

// True when a stream that last delivered at lastDataMs has been silent too long at nowMs
// (millisecond clock; wraps).
bool StreamSilent(uint32_t lastDataMs, uint32_t nowMs);

// The last delivery of one stream, for the break test.
struct StreamActivity {
    bool open = false;
    uint32_t lastDataMs = 0;
    bool deliveredSinceOpen = false;
    void Delivered(uint32_t nowMs)
    {
        lastDataMs = nowMs;
        deliveredSinceOpen = true;
    }
};

// Watches the open streams of a session for a break.
class StreamWatch {
   public:
    StreamWatch(bool videoOpen, bool audioOpen, uint32_t nowMs);
    // The streams were opened again at nowMs: silence counts from there.
    void Reopened(uint32_t nowMs);
    // Every open stream has delivered since it was (re)opened.
    bool AllDeliveredSinceOpen() const;
    // The first break found among the open streams: a closed connection, then silence.
    StreamBreak Find(bool videoClosed, bool audioClosed, uint32_t nowMs) const;

    StreamActivity video;
    StreamActivity audio;
};

// The attempts after a break: the first after 0.5 s, then every second, until the receiver
// sends again or kGiveUpMs have passed since the break. An attempt at a receiver that is not there
// costs one refused connection; a second between them keeps the picture within about two seconds
// of the receiver's return without a busy loop. A connection that opens but
// breaks again before it delivered counts as one more failed attempt, not as a recovery.
class ReconnectSchedule {
   public:
    // As long as a consumer waits for data before it ends the stream with an error.
    static constexpr uint32_t kGiveUpMs = 15000;

    // The wait before attempt n (0-based).
    static uint32_t DelayBefore(uint32_t attempt);

    // A break seen at nowMs: the first one starts the give-up clock, one during recovery counts
    // as a failed attempt.
    void Break(uint32_t nowMs);
    // An attempt made at nowMs could not open the streams.
    void AttemptFailed(uint32_t nowMs);
    // The receiver sent again: the next break starts afresh.
    void Recovered() { broken_ = false; }

    bool Broken() const { return broken_; }
    // When the next attempt is due (meaningful while broken).
    uint32_t NextAttemptMs() const { return nextAttemptMs_; }
    bool AttemptDue(uint32_t nowMs) const;
    bool GaveUp(uint32_t nowMs) const;
    // Failed attempts since the break.
    uint32_t Attempts() const { return attempts_; }

   private:
    void ScheduleNext(uint32_t nowMs);

    bool broken_ = false;
    uint32_t brokenSinceMs_ = 0;
    uint32_t nextAttemptMs_ = 0;
    uint32_t attempts_ = 0;
};

}  // namespace satlyx::capture
