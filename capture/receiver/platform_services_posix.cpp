#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "capture/receiver/platform_services.h"

namespace satlyx::capture {
namespace {

class PosixServices final : public PlatformServices {
   public:
    uint32_t NowMs() override
    {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }

    // There is no message queue to pump here.
    void PumpingWait(uint32_t ms) override { Sleep(ms); }

    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Diagnostics go to standard error only when SATLYX_DEBUG is set, so that commands writing
    // a stream to standard output stay quiet.
    void DebugLine(std::string_view line) override
    {
        if (verbose_) {
            std::fprintf(stderr, "%.*s", static_cast<int>(line.size()), line.data());
        }
    }

    // Event handles are a Windows notion; natively nobody waits on one.
    void SignalEvent(uint64_t) override {}

   private:
    bool verbose_ = std::getenv("SATLYX_DEBUG") != nullptr;
};

}  // namespace

PlatformServices& SystemServices()
{
    static PosixServices services;
    return services;
}

}  // namespace satlyx::capture
