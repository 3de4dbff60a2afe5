#pragma once
// Faults the simulated receiver can be told to show, at start (--fault NAME=VALUE) or while it
// runs (web path /sim/fault?NAME=VALUE). All off by default.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace satlyx::sim {

enum class PromptFault { None, Shell, Login };

struct Faults {
    // Web interface and control API.
    uint32_t delayMs = 0;  // before the first reply byte
    bool closeWithoutAnswer = false;
    bool keepOpen = false;  // replies without Content-Length, the connection left open
    bool notHttp = false;                // reply does not start with "HTTP"
    bool garbageBody = false;            // body replaced by bytes no parser knows
    std::optional<size_t> truncateBody;  // body cut after this many bytes
    bool rejectCredentials = false;      // every authenticated request gets 401
    std::string onlyPath;                // when set, the web faults above apply only to these paths
    std::optional<int> putFailStatus;    // PUT answered with this status, nothing stored
    uint32_t putDelayMs = 0;             // PUT answered only after this wait
    bool chunked = false;                // body sent with the chunked transfer coding
    // Streaming server.
    std::optional<uint64_t> dropAfterBytes;  // each stream connection closed after N bytes
    double udpLossPercent = 0;
    double udpDuplicatePercent = 0;
    double udpReorderPercent = 0;
    uint32_t udpSeed = 1;
    size_t udpPayloadBytes = 1316;  // PES bytes per datagram
    // Datagrams that are not the stream, each once per UDP stream, 5 s in (see FaultHelp).
    uint32_t udpStrayAhead = 0;      // one extra datagram numbered this far ahead
    bool udpCounterRestart = false;  // the sequence numbers start again at 0
    std::string udpStranger;         // an address of this host that sends a few datagrams
    uint32_t udpStale = 0;           // datagrams of a previous session before the stream starts
    // Receivers of other kinds: every stream to one address and port sent from one socket,
    // kept from session to session, and one count for it that carries on across sessions.
    bool udpSamePort = false;
    bool udpCountCarriesOn = false;
    int64_t ptsJumpMs = 0;          // timestamps jump forward once, 2 s into each stream
    // Telnet.
    PromptFault telnetPrompt = PromptFault::None;
    // Outages, acting from the moment they are set.
    std::chrono::steady_clock::time_point goneUntil;  // the receiver is away until then
    uint32_t streamResets = 0;  // raised by reset-streams; kept by clear
    std::chrono::steady_clock::time_point udpSilentUntil;
    bool newPids = false;  // every service's PIDs moved, as after a firmware update
    bool refuseStream = false;  // the receiver answers but names no PIDs and streams nothing

    // Every connection is reset at once while the receiver is away.
    bool Gone() const { return std::chrono::steady_clock::now() < goneUntil; }
    bool UdpSilent() const { return std::chrono::steady_clock::now() < udpSilentUntil; }

    // Sets one fault from its name and value text; false with a one-line error when either is
    // not understood. The name "clear" resets every fault.
    bool Set(const std::string& name, const std::string& value, std::string& error);
    bool WebFaultApplies(const std::string& target) const;
};

// One line per fault: "  name=VALUE  what it does", for --help and the README.
std::string FaultHelp();

}  // namespace satlyx::sim
