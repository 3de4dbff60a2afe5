#pragma once
// The receiver simulator: binds its three ports on one address and serves them on one network
// thread until it is stopped.

#include <asio.hpp>
#include <memory>
#include <optional>
#include <string>

#include "tools/mirado-sim/sim_context.h"

namespace satlyx::sim {

class Simulator {
   public:
    Simulator(SimConfig config, std::string mediaDir, bool fast, Faults faults);

    // Timestamps sent start from this 90 kHz value instead of the media's own.
    void SetClockStart(uint64_t ticks) { clockStartTicks_ = ticks; }
    // Zap requests are answered this many milliseconds late, as a receiver tunes.
    void SetZapDelay(uint32_t ms) { ctx_.zapDelayMs = ms; }
    // Reads the media and binds the ports; false with a one-line error.
    bool Start(std::string& error);
    // Serves until Stop() or SIGINT/SIGTERM.
    void Run();
    void Stop();

   private:
    asio::io_context io_;
    SimContext ctx_;
    std::optional<uint64_t> clockStartTicks_;
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
};

}  // namespace satlyx::sim
