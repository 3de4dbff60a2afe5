#pragma once
// The telnet preparation session: log into the receiver's shell, set a known prompt, run one
// command, log out. A reader thread receives everything and answers the option negotiation; the
// script recognises prompts at the end of the most recently received chunk.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "capture/receiver/call_result.h"
#include "capture/receiver/platform_services.h"
#include "capture/receiver/telnet_negotiation.h"

namespace satlyx::capture {

inline constexpr std::string_view kPrepareCommand = "killall -9 sectionsd;killall -HUP controld";
inline constexpr std::string_view kResumeCommand = "/bin/sectionsd";
inline constexpr std::string_view kRestartDaemonsCommand =
    "killall -9 sectionsd;killall -9 thttpd;killall -9 nhttpd;sectionsd;/bin/nhttpd;"
    "/bin/thttpd -C /etc/thttpd.conf";

// The waits of a session. The product uses the defaults; tests shorten them.
struct TelnetTimings {
    uint32_t promptPollMs = 100;  // pause before each comparison with the prompt
    int promptPolls = 149;        // comparisons before a prompt is given up (about 15 s)
    uint32_t settleMs = 250;      // pause before and after a line sent without a prompt
    uint32_t readerEndWaitMs = 5000;
    uint32_t closedPollMs = 10;  // the reader's pause while the receiver has closed
};

// The session's connection as the script and the reader use it.
class TelnetLink {
   public:
    virtual ~TelnetLink() = default;
    // One send call; bytes sent, 0 or less on failure.
    virtual long Send(const uint8_t* data, size_t size) = 0;
    // Bytes received (> 0), 0 when the receiver has closed, < 0 on error.
    virtual long Receive(uint8_t* buffer, size_t capacity) = 0;
    // Makes a Receive blocked on another thread return.
    virtual void Interrupt() = 0;
};

// The most recently received chunk as text. Replaced, never appended to; each replacement and
// each copy is made under the lock.
class LatestText {
   public:
    static constexpr size_t kSize = 4096;
    // Keeps the chunk up to its first zero byte, at most kSize - 1 characters.
    void Replace(const uint8_t* data, size_t size);
    void Clear();
    std::string Copy() const;

   private:
    mutable std::mutex lock_;
    std::string text_;
};

// One session's script and reader on an open link. Returns once the reader thread has ended.
void RunTelnetScript(TelnetLink& link, std::string_view command, std::string_view login,
                     std::string_view password, TelnetNegotiation& negotiation,
                     PlatformServices& services, const TelnetTimings& timings = {});

// One script step: wait for prompt at the end of the latest text (unless empty), then send line
// and "\r\n" in one send call.
CallResult TelnetStep(TelnetLink& link, const LatestText& latest, std::string_view prompt,
                      std::string_view line, PlatformServices& services,
                      const TelnetTimings& timings);

// Connects to host:port and runs the script. Ok once the connection was made, whatever the login
// and the command did; Failed when the host cannot be resolved or the connection fails. One
// session at a time in the process: another thread's session waits for its turn.
CallResult RunTelnetSession(std::string_view command, std::string_view login,
                            std::string_view password, std::string_view host, uint16_t port,
                            PlatformServices& services, const TelnetTimings& timings = {});

}  // namespace satlyx::capture
