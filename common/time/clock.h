#pragma once
// The millisecond clock and sleep behind one small interface, so that prescribed waits can be
// replaced by a manual clock in tests while the product keeps its real timing.

#include <cstdint>

namespace satlyx {

class Clock {
   public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; only differences are meaningful. Never goes back.
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The process-wide real clock (steady, not wall time).
Clock& SystemClock();

// A clock that moves only when told to, or when someone sleeps on it.
class ManualClock : public Clock {
   public:
    explicit ManualClock(uint64_t startMs = 0) : nowMs_(startMs) {}
    uint64_t NowMs() override { return nowMs_; }
    void SleepMs(uint32_t ms) override
    {
        nowMs_ += ms;
        sleptMs_ += ms;
    }
    void Advance(uint64_t ms) { nowMs_ += ms; }
    uint64_t SleptMs() const { return sleptMs_; }

   private:
    uint64_t nowMs_;
    uint64_t sleptMs_ = 0;
};

}  // namespace satlyx
