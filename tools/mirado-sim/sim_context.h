#pragma once
// Everything the simulator's services share. All of it is used on the one network thread.

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <asio/ip/udp.hpp>

#include "tools/mirado-sim/faults.h"
#include "tools/mirado-sim/media_library.h"
#include "tools/mirado-sim/receiver_state.h"
#include "tools/mirado-sim/sim_config.h"

namespace satlyx::sim {

// How far the new-pids fault moves every PID.
inline constexpr uint16_t kNewPidShift = 0x10;

struct SimContext {
    SimContext(SimConfig configIn, std::string mediaDir, bool fastIn, Faults faultsIn)
        : config(std::move(configIn)),
          state(config, UnixNow()),
          faults(std::move(faultsIn)),
          media(std::move(mediaDir), [](const std::string& text) { Log("warning " + text); }),
          fast(fastIn)
    {
        state.SetPidShift(faults.newPids ? kNewPidShift : 0);
    }

    // One line per event on standard output, flushed, so tests and the demo can follow.
    static void Log(const std::string& line) { std::cout << line << std::endl; }
    static int64_t UnixNow()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    SimConfig config;
    ReceiverState state;
    Faults faults;
    MediaLibrary media;
    bool fast = false;
    // The live timeline: media timestamp ClockBase() is due at clockStart.
    std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();
    // Added (mod 2^33) to every timestamp sent, so the clock can start anywhere (--clock-start).
    uint64_t timestampShift = 0;
    // The receiver's own tuning time: a zap request is answered this much later (--zap-delay).
    uint32_t zapDelayMs = 0;
    // For the faults udp-same-port and udp-count-carries-on: the socket and the count kept for
    // each address and port that UDP streams go to.
    std::map<std::string, std::shared_ptr<asio::ip::udp::socket>> udpSenders;
    std::map<std::string, uint32_t> udpCounts;
};

}  // namespace satlyx::sim
