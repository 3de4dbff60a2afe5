#pragma once
// When the stream breaks, the viewer starts playback again by itself instead of asking at once:
// a receiver that reboots or a network that drops for a while comes back, and the user need not
// be there to click. The capture filter bridges short breaks on its own; when it gives up (the
// graph stops with an error), the graph is started again every two seconds, without the
// synchronisation window, until the stream flows again. Only when the receiver has been away
// for more than a minute, or when it answers but refuses the stream, is the user asked whether
// to go on trying.

#include <cstdint>

namespace satlyx::viewer {

// What the viewer is to do after one look at the capture filter.
enum class RetryStep {
    Nothing,
    ShowWaiting,  // the stream stopped flowing: say so in the status bar
    StartAgain,   // start the stopped graph again, quietly
    Ask,          // the receiver stayed away too long: ask whether to resume
    Recovered,    // the stream flows again: the status bar shows the service again
};

class QuietRetry {
   public:
    // How long the receiver may be away before the user is asked.
    static constexpr uint32_t kAwayLimitMs = 60000;
    static constexpr uint32_t kRetryEveryMs = 2000;
    // The first start after the graph stopped.
    static constexpr uint32_t kFirstRetryMs = 1000;
    // Not in step for this long while the filter streams: a break it is bridging itself.
    static constexpr uint32_t kStalledMs = 3000;

    // One look at the filter (once a second): `streaming` when it has a running stream session,
    // `flowing` when that session is in step (pictures pass).
    RetryStep Tick(uint32_t nowMs, bool streaming, bool flowing);
    // The graph stopped with an error: from now on it is started again quietly. The break is
    // counted from the last time the stream flowed.
    void GraphStopped(uint32_t nowMs);
    // One of the user's restarts runs (a switch, a resume): its pause of the stream is no break.
    void RestartRunning(uint32_t nowMs);
    // A quiet start failed because the receiver answered but refused the stream (no PIDs, or the
    // stream connection refused): starting again will not change its mind, so Ask at once while
    // retrying; Nothing otherwise.
    RetryStep StartRefused();
    // The user answered "yes" to the question: another round of quiet starts, counted from now.
    void KeepTrying(uint32_t nowMs);
    // The user answered "no", or playback was started in another way: nothing to retry.
    void Forget();

    // Whether the status bar shows the waiting text.
    bool Waiting() const { return waiting_; }
    // Whether the graph is to be started again.
    bool Retrying() const { return retrying_; }

   private:
    bool retrying_ = false;
    bool waiting_ = false;
    bool flowedOnce_ = false;
    uint32_t lastFlowMs_ = 0;
    uint32_t breakMs_ = 0;
    uint32_t nextStartMs_ = 0;
};

}  // namespace satlyx::viewer
