#pragma once
// Platform services for tests: a virtual millisecond clock that waits move forward at once, or a
// real clock whose waits are shortened by a factor. Both record diagnostics and signalled events.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "capture/receiver/platform_services.h"

namespace satlyx::capture::testing {

class RecordingServices : public PlatformServices {
   public:
    void DebugLine(std::string_view line) override;
    void SignalEvent(uint64_t handle) override;
    uint32_t UnixSeconds() override { return unixSeconds; }

    std::vector<std::string> DebugLines() const;
    std::vector<uint64_t> SignalledEvents() const;

    std::atomic<uint32_t> unixSeconds{1700000000};

   private:
    mutable std::mutex lock_;
    std::vector<std::string> debugLines_;
    std::vector<uint64_t> signalled_;
};

// Time moves only through waits: PumpingWait and Sleep add their duration to the clock and
// return at once. onWait, when set, runs after each wait with the new time.
class VirtualClockServices : public RecordingServices {
   public:
    uint32_t NowMs() override { return now_; }
    void PumpingWait(uint32_t ms) override;
    void Sleep(uint32_t ms) override;
    void Advance(uint32_t ms) { now_ += ms; }

    std::function<void(uint32_t nowMs)> onWait;

   private:
    std::atomic<uint32_t> now_{1000};
};

// Real time, but every wait lasts only 1/divisor of what was asked (at least 1 ms), so that
// the receiver access's timing rules keep their proportions against a live loopback peer.
// onMessage, when set, runs once at the next pumping wait, as a window procedure would run
// inside the call that pumps; set it before that call.
class ScaledServices : public RecordingServices {
   public:
    explicit ScaledServices(uint32_t divisor = 10) : divisor_(divisor) {}
    uint32_t NowMs() override;
    void PumpingWait(uint32_t ms) override;
    void Sleep(uint32_t ms) override;

    std::function<void()> onMessage;

   private:
    uint32_t divisor_;
};

}  // namespace satlyx::capture::testing
