/*
 * Runs a fixed login script over a telnet connection while a second thread receives. The reader
 * puts each chunk into a shared LatestText and feeds the same bytes to the option negotiation,
 * whose answers go out on the same link. The script polls that text for the expected prompt before
 * sending a line, and stops at the first step that fails. Whatever the outcome, the reader is
 * stopped and joined before the link and the shared state go away.
 */
#include "capture/receiver/telnet_session.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/net/socket.h"
#include "common/net/socket_extras.h"

namespace satlyx::capture {

void LatestText::Replace(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    // Takes the smallest of the chunk size, the field limit and the distance to the first zero
    // byte; without a zero byte the search ends at size.
    size_t length =
        std::min({size, kSize - 1, static_cast<size_t>(std::find(text, text + size, '\0') - text)});
    std::lock_guard guard(lock_);
    text_.assign(text, length);
}

void LatestText::Clear()
{
    std::lock_guard guard(lock_);
    text_.clear();
}

std::string LatestText::Copy() const
{
    std::lock_guard guard(lock_);
    return text_;
}

CallResult TelnetStep(TelnetLink& link, const LatestText& latest, std::string_view prompt,
                      std::string_view line, PlatformServices& services,
                      const TelnetTimings& timings)
{
    if (!prompt.empty()) {
        bool seen = false;
        // With the default timings this gives up after 149 pauses of 100 ms, 14.9 s.
        for (int poll = 0; poll < timings.promptPolls && !seen; ++poll) {
            std::string text = latest.Copy();
            std::string_view tail(text);
            // Keeps as many characters from the end as the prompt has. A shorter text is kept
            // whole and cannot match.
            tail.remove_prefix(tail.size() - std::min(tail.size(), prompt.size()));
            services.Sleep(timings.promptPollMs);
            seen = tail == prompt;
        }
        if (!seen) {
            return CallResult::Failed;
        }
    } else {
        services.Sleep(timings.settleMs);
    }
    // Line and line end are joined first so that they leave in a single send.
    std::string bytes(line);
    bytes += "\r\n";
    if (link.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) <= 0) {
        return CallResult::Failed;
    }
    if (prompt.empty()) {
        services.Sleep(timings.settleMs);
    }
    return CallResult::Ok;
}

namespace {

// Shared by the script and the reader thread. The references point at objects owned by the
// callers, so the thread must be joined before any of them is destroyed.
struct ReaderState {
    TelnetLink& link;
    LatestText& latest;
    TelnetNegotiation& negotiation;
    PlatformServices& services;
    uint32_t closedPollMs;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
};

void TelnetReader(ReaderState& state)
{
    state.services.RaiseThreadPriority();
    uint8_t chunk[LatestText::kSize];
    auto answer = [&state](std::span<const uint8_t> bytes) {
        state.link.Send(bytes.data(), bytes.size());
    };
    while (!state.stop.load()) {
        long received = state.link.Receive(chunk, sizeof chunk);
        if (received < 0) {
            state.stop = true;
        } else if (received == 0) {
            // A closed receiver does not end the loop. The reader keeps polling, with a pause to
            // avoid spinning, until the script sets stop.
            state.services.Sleep(state.closedPollMs);
        } else {
            auto count = static_cast<size_t>(received);
            // The chunk is stored as received, with any telnet command bytes still in it.
            state.latest.Replace(chunk, count);
            state.negotiation.Feed(std::span<const uint8_t>(chunk, count), answer);
        }
    }
    state.ended = true;
}

}  // namespace

void RunTelnetScript(TelnetLink& link, std::string_view command, std::string_view login,
                     std::string_view password, TelnetNegotiation& negotiation,
                     PlatformServices& services, const TelnetTimings& timings)
{
    LatestText latest;
    ReaderState state{link, latest, negotiation, services, timings.closedPollMs};
    std::thread reader(TelnetReader, std::ref(state));

    struct Step {
        std::string_view prompt;
        std::string_view line;
    };
    // The first letter is left out of the first two prompts, so both "login: " and "Login: " match
    // "ogin: ". The shell's own prompt is not known, so the third step waits a fixed time instead
    // and sets "> ", which the later steps look for.
    const Step script[] = {
        {"ogin: ", login}, {"sword: ", password}, {"", "export PS1='> '"},
        {"> ", command},   {"> ", "echo done"},   {"> ", "exit\r\n"},
    };
    // A line break inside the login or the password would hand the shell a line of its own.
    auto isOneLine = [](std::string_view text) {
        return text.find_first_of("\r\n") == std::string_view::npos;
    };
    // With unusable credentials no step runs, but the reader is still shut down below.
    const bool credentialsUsable = isOneLine(login) && isOneLine(password);
    for (const Step& step : script) {
        if (!credentialsUsable ||
            TelnetStep(link, latest, step.prompt, step.line, services, timings) != CallResult::Ok) {
            break;
        }
    }

    // The flag is checked between receives, so a reader that is polling a closed connection ends
    // by itself within about one pause. The wait is bounded, by default to 500 pauses of 10 ms.
    state.stop = true;
    for (uint32_t waited = 0; !state.ended && waited < timings.readerEndWaitMs;
         waited += timings.closedPollMs) {
        services.Sleep(timings.closedPollMs);
    }
    // A receiver that keeps the connection open leaves the reader in its receive: interrupt it,
    // and never let the reader outlive the state it uses.
    link.Interrupt();
    reader.join();
}

namespace {

// Adapts a socket it does not own, so the socket must outlive the link. Every status other than Ok
// becomes -1, which fails a script step and ends the reader.
class SocketTelnetLink final : public TelnetLink {
   public:
    explicit SocketTelnetLink(net::Socket& socket) : socket_(socket) {}
    long Send(const uint8_t* data, size_t size) override
    {
        net::IoResult result = socket_.Send(data, size);
        return result.status == net::IoStatus::Ok ? static_cast<long>(result.bytes) : -1;
    }
    long Receive(uint8_t* buffer, size_t capacity) override
    {
        net::IoResult result = socket_.Receive(buffer, capacity);
        return result.status == net::IoStatus::Ok ? static_cast<long>(result.bytes) : -1;
    }
    void Interrupt() override { net::ShutdownBoth(socket_); }

   private:
    net::Socket& socket_;
};

constexpr int kTelnetConnectTimeoutMs = 5000;

// Sessions take turns: they share the negotiation state, and the receiver's shell is prepared
// by one script at a time.
std::mutex sessionTurn;

}  // namespace

CallResult RunTelnetSession(std::string_view command, std::string_view login,
                            std::string_view password, std::string_view host, uint16_t port,
                            PlatformServices& services, const TelnetTimings& timings)
{
    // Held while resolving and connecting too, so a waiting session may be delayed by the whole of
    // the one before it.
    std::lock_guard turn(sessionTurn);
    auto address = net::ResolveIpv4(host);
    if (!address) {
        return CallResult::Failed;
    }
    net::Socket socket = net::Socket::OpenTcp();
    if (!socket.IsOpen() || !socket.Connect(*address, port, kTelnetConnectTimeoutMs)) {
        return CallResult::Failed;
    }
    SocketTelnetLink link(socket);
    // The reader has been joined when this returns, so no thread still uses link or socket when
    // they are destroyed.
    RunTelnetScript(link, command, login, password, SharedTelnetNegotiation(), services, timings);
    return CallResult::Ok;
}

}  // namespace satlyx::capture
