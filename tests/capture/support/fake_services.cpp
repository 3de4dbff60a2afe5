/*
 * Backs the test services with a mutex-guarded record of debug lines and signalled handles, and
 * with two ways to pass time: adding to a counter, or really sleeping for a fraction of the wait.
 */
#include "tests/capture/support/fake_services.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "common/net/socket.h"

namespace satlyx::capture::testing {

namespace {
// Every test program that links these doubles talks over sockets; Winsock needs starting.
const bool socketLibraryStarted = net::StartSocketLibrary();
}  // namespace

void RecordingServices::DebugLine(std::string_view line)
{
    std::lock_guard guard(lock_);
    debugLines_.emplace_back(line);
}

void RecordingServices::SignalEvent(uint64_t handle)
{
    std::lock_guard guard(lock_);
    signalled_.push_back(handle);
}

std::vector<std::string> RecordingServices::DebugLines() const
{
    // The copy is made under the lock, so a test can look at it while other threads go on
    // recording.
    std::lock_guard guard(lock_);
    return debugLines_;
}

std::vector<uint64_t> RecordingServices::SignalledEvents() const
{
    std::lock_guard guard(lock_);
    return signalled_;
}

void VirtualClockServices::PumpingWait(uint32_t ms)
{
    now_ += ms;
    if (onWait) onWait(now_);
}

void VirtualClockServices::Sleep(uint32_t ms)
{
    now_ += ms;
    if (onWait) onWait(now_);
}

uint32_t ScaledServices::NowMs()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void ScaledServices::PumpingWait(uint32_t ms)
{
    // onMessage is emptied before the handler runs, so a handler that waits again does not
    // re-enter itself and may set the next one.
    if (auto handler = std::exchange(onMessage, nullptr)) handler();
    Sleep(ms);
}

void ScaledServices::Sleep(uint32_t ms)
{
    // With divisor 10, 250 ms becomes 25, while 5 ms divides to 0 and is raised to 1. The divisor
    // must not be 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<uint32_t>(1, ms / divisor_)));
}

}  // namespace satlyx::capture::testing
