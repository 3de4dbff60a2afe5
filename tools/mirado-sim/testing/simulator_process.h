#pragma once
// Starts mirado-sim as a child process for a test, on its own loopback address, waits until it
// listens, collects its request log lines and stops it again. Reusable by any test.
//
//   satlyx::sim::testing::SimulatorProcess sim({.extraArgs = {"--fast"}});
//   ASSERT_TRUE(sim.Start());
//   ... connect to sim.Address():sim.WebPort() ...
//   EXPECT_TRUE(sim.WaitForLine("web GET /control/zapto?getpids"));

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace satlyx::sim::testing {

struct SimulatorOptions {
    std::vector<std::string> extraArgs;  // e.g. "--fast", "--fault", "delay=1500", "--config", f
    std::string address;                 // empty: a random 127.0.0.10 .. 127.0.0.250
    uint16_t webPort = 18080;
    uint16_t streamPort = 31338;
    uint16_t telnetPort = 10023;
    std::string mediaDir;  // empty: the simulator's own default
    std::string binary = SATLYX_MIRADO_SIM_PATH;
};

class SimulatorProcess {
   public:
    explicit SimulatorProcess(SimulatorOptions options = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts the simulator and waits (up to 15 s) for it to listen. With a random address a
    // bind failure is retried on another address. On failure `error` says why. The simulator
    // is ended when the calling thread ends, so start it from one that outlives it.
    bool Start(std::string* error = nullptr);
    // SIGTERM, then SIGKILL after 5 s; returns the exit code (-1 when killed or not running).
    int Stop();
    bool Running() const { return pid_ > 0; }

    const std::string& Address() const { return address_; }
    uint16_t WebPort() const { return options_.webPort; }
    uint16_t StreamPort() const { return options_.streamPort; }
    uint16_t TelnetPort() const { return options_.telnetPort; }

    // Sets faults while it runs, e.g. "delay=1500" or "clear&udp-loss=5"; true when accepted.
    bool SetFault(const std::string& assignments) const;
    // The receiver's state as JSON (power, mode, playback, sectionsd, service, PIDs, ...).
    std::string StateJson() const;

    // Log lines printed so far, one per request served.
    std::vector<std::string> Lines() const;
    size_t LineCount() const;
    // Waits for a line containing `text` at index `from` or later; returns it.
    std::optional<std::string> WaitForLine(
        const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5),
        size_t from = 0) const;

   private:
    bool Launch(const std::string& address, std::string& error);
    void ReadOutput(int fd);

    SimulatorOptions options_;
    std::string address_;
    pid_t pid_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool outputClosed_ = false;
};

// One request on a fresh TCP connection; returns everything received until the peer closes
// (or the timeout passes), or nothing when the connection fails.
std::optional<std::string> Exchange(const std::string& address, uint16_t port,
                                    const std::string& request,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
// "GET <target> HTTP/1.1" with Basic credentials, as the viewer sends it.
std::string WebRequest(const std::string& target, const std::string& user = "root",
                       const std::string& password = "quenlaft");
// "GET <target> HTTP/1.0" with the header block the capture filter sends.
std::string ControlRequest(const std::string& target, const std::string& host);

}  // namespace satlyx::sim::testing
