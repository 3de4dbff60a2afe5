/*
 * Implements the real clock on the standard steady clock and thread sleep, shared through one
 * instance.
 */
#include "common/time/clock.h"

#include <chrono>
#include <thread>

namespace satlyx {

namespace {

class SteadyClock : public Clock {
   public:
    uint64_t NowMs() override
    {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void SleepMs(uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

Clock& SystemClock()
{
    // Built on the first call; the language guarantees that threads arriving together still get
    // one object.
    static SteadyClock clock;
    return clock;
}

}  // namespace satlyx
