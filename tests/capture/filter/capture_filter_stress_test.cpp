// The filter as a host with several threads uses it, against the receiver simulator: two threads
// read and write every parameter code while a third cycles Pause, Run and Stop. Built under
// ThreadSanitizer by the tsan preset, where any data race fails the run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/filter/capture_filter.h"
#include "capture/receiver/receiver_access.h"
#include "capture/stream/stream_session.h"
#include "tests/capture/support/fake_services.h"
#include "tools/mirado-sim/testing/simulator_process.h"

namespace satlyx::capture {
namespace {

using Clock = std::chrono::steady_clock;

// SATLYX_STRESS_SECONDS makes the run longer; the default keeps it short for the test suite.
std::chrono::seconds StressTime()
{
    const char* text = std::getenv("SATLYX_STRESS_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 6);
}

int64_t Pointer(const void* p)
{
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p));
}

// What the parameter threads saw, to tell a refused or failed call from a broken one.
class Outcomes {
   public:
    void Add(CallResult result)
    {
        std::lock_guard guard(lock_);
        seen_.insert(result);
    }
    std::set<CallResult> Seen()
    {
        std::lock_guard guard(lock_);
        return seen_;
    }

   private:
    std::mutex lock_;
    std::set<CallResult> seen_;
};

// One pass over every code, writes then reads. The values written keep the filter pointed at
// the simulator, over TCP, without telnet.
void EveryCode(CaptureFilter& filter, const sim::testing::SimulatorProcess& sim, int round,
               Outcomes& outcomes)
{
    const std::string address = sim.Address();
    const int64_t writes[][2] = {
        {1, Pointer(address.c_str())},
        {2, Pointer("root")},
        {3, Pointer("plim7")},
        {4, round % 2},
        {5, 0},
        {7, 1 + round % 3},
        {18, 1},
        {19, round % 3 == 0 ? (int64_t{0x1FF} << 32) + 0x200 : 0},
        {21, 0},
        {22, 0},
        {23, 1},
        {24, 0},
        {25, sim.WebPort()},
        {26, 1},
    };
    for (const auto& write : writes) {
        outcomes.Add(filter.SetParameter(write[0], write[1]));
    }
    for (int64_t code = 0; code <= 25; ++code) {
        if (code == 5) continue;  // a port probe of the telnet port: nothing shared, only slow
        char out1[1024] = {};
        char out2[1024] = {};
        if (code == 6) {
            int64_t index = round % 4 == 0 ? -1 : round % 4;
            outcomes.Add(filter.GetParameter(code, out1, &index));
            continue;
        }
        if (code == 17) std::strcpy(out1, "1");
        outcomes.Add(filter.GetParameter(code, out1, out2));
    }
}

TEST(CaptureFilterStress, ParametersFromTwoThreadsBesideStateChanges)
{
    if (access(SATLYX_MIRADO_SIM_PATH, X_OK) != 0) {
        FAIL() << "no simulator at " << SATLYX_MIRADO_SIM_PATH;
    }
    sim::testing::SimulatorProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;

    testing::ScaledServices services{10};
    NetworkReceiverAccess receiver(services);
    StreamSession session(services);
    CaptureFilterDefaults defaults;
    defaults.host = sim.Address();
    defaults.webPort = sim.WebPort();
    defaults.streamPort = sim.StreamPort();
    defaults.telnetPort = sim.TelnetPort();
    CaptureFilter filter(receiver, session, services, defaults);
    filter.SetParameter(18, 1);
    filter.SetParameter(4, 0);

    const Clock::time_point end = Clock::now() + StressTime();
    Outcomes outcomes;
    std::atomic<int> rounds{0};
    auto parameters = [&] {
        for (int round = 0; Clock::now() < end; ++round) {
            EveryCode(filter, sim, round, outcomes);
            ++rounds;
        }
    };
    std::atomic<int> started{0};
    std::atomic<int> cycles{0};
    std::set<CallResult> stateResults;
    std::thread states([&] {
        const PinConnections programStream{true, false, false};
        while (Clock::now() < end) {
            CallResult paused = filter.Pause(programStream, [] { return CallResult::Ok; });
            stateResults.insert(paused);
            if (paused == CallResult::Ok) {
                ++started;
                stateResults.insert(filter.Run([] { return CallResult::Ok; }));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            stateResults.insert(filter.Stop([] { return CallResult::Ok; }));
            ++cycles;
        }
    });
    std::thread first(parameters);
    std::thread second(parameters);
    first.join();
    second.join();
    states.join();

    std::printf("stress: %d parameter rounds, %d state cycles, %d starts\n", rounds.load(),
                cycles.load(), started.load());
    EXPECT_EQ(filter.State(), FilterState::Stopped);
    EXPECT_GT(rounds, 2);
    EXPECT_GT(cycles, 2);
    EXPECT_GT(started, 0) << "no start got its turn beside the parameter threads";
    const std::set<CallResult> allowed = {CallResult::Ok, CallResult::Failed, CallResult::Busy,
                                          CallResult::HelperFailed};
    for (CallResult result : outcomes.Seen()) {
        EXPECT_TRUE(allowed.count(result)) << ToHResult(result);
    }
    for (CallResult result : stateResults) {
        EXPECT_TRUE(result == CallResult::Ok || result == CallResult::Failed ||
                    result == CallResult::Refused)
            << ToHResult(result);
    }
    // Still in order afterwards: a plain read and a request.
    char host[264];
    EXPECT_EQ(filter.GetParameter(1, host, nullptr), CallResult::Ok);
    EXPECT_EQ(host, sim.Address());
    int64_t size[2] = {0, 0};
    EXPECT_EQ(filter.GetParameter(15, &size[0], &size[1]), CallResult::Ok);
}

}  // namespace
}  // namespace satlyx::capture
