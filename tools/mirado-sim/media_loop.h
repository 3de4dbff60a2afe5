#pragma once
// A medium played in a loop as a live stream: every pass follows the previous one on a timeline
// whose timestamps keep counting. A pass lasts the loop period that all streams share, so audio
// and video that left the encoder together stay together however long the simulator runs.
// Audio whose running time differs a little from the period (Layer II and Dolby Digital frames
// rarely add up to the video's length) is fitted to it at the end of each pass: its last packet
// is sent once more, or its last packets are left out, whichever ends the pass nearest the
// period, so its timestamps stay continuous and it never drifts more than half a packet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/mirado-sim/pes_media.h"

namespace satlyx::sim {

class MediaLoop {
   public:
    // `period` in 90 kHz ticks; video always loops on its own length, and so does audio whose
    // length is further than kMaxFit from the period (a different programme, not a rounding).
    MediaLoop(const PesMedia& media, uint64_t period);
    static constexpr uint64_t kMaxFit = 45000;

    // Places the loop at the packet due `since` ticks after the first pass began, backed up to
    // an entry point so a decoder can start there.
    void Seek(uint64_t since);

    size_t Index() const { return index_; }
    // Ticks to add to the packet's own timestamps (before any wrap) for where it goes out now.
    uint64_t Shift() const;
    // The packet's due time on the loop's timeline: its pacing time plus the shift.
    uint64_t Time() const { return media_.PacingTime(index_) + Shift(); }
    uint64_t Pass() const { return pass_; }
    // True for the first packet of every pass after the first.
    bool AtSeam() const { return pass_ > 0 && index_ == 0 && repeat_ == 0; }
    void Advance();

    uint64_t Period() const { return period_; }

   private:
    // How a pass that starts `lag` ticks late (negative: early) ends: the number of media packets
    // it sends, how often the last is repeated, and the lag of the pass after it.
    struct PassEnd {
        size_t packets = 0;
        uint64_t repeats = 0;
        int64_t nextLag = 0;
    };
    PassEnd PlanPass(int64_t lag) const;
    void StartPass(uint64_t pass, int64_t lag);

    const PesMedia& media_;
    uint64_t period_;
    uint64_t pass_ = 0;
    int64_t lag_ = 0;
    PassEnd plan_;
    size_t index_ = 0;
    uint64_t repeat_ = 0;  // 0: the packet itself; n: its n-th repetition at the end of a pass
};

// The value of --clock-start: 90 kHz ticks below 2^33, or "wrap-SECONDS" for that many seconds
// before the 33-bit timestamps wrap to 0. Nothing for anything else.
std::optional<uint64_t> ParseClockStart(const std::string& text);

}  // namespace satlyx::sim
