/*
 * Plays a receiver's telnet login and a small shell for one connection. TelnetParser separates
 * option negotiation from typed text; ServeTelnet feeds it each chunk read, sends back its answers
 * and takes the finished lines through login name, password and shell. RunCommand imitates a
 * handful of commands, of which those for sectionsd change the shared receiver state. Negotiation
 * has to settle, or its second run out, before the login text goes out.
 */
#include <set>
#include <utility>

#include "tools/mirado-sim/net_util.h"
#include "tools/mirado-sim/services.h"

namespace satlyx::sim {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// Commands from SB up are followed by an option byte, so the parser tells them from the two-byte
// commands with one comparison against kSb.
constexpr uint8_t kIac = 255, kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253,
                  kDont = 254;
constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24;
constexpr uint8_t kIs = 0, kSend = 1;

// Telnet command parser of the server side: collects line bytes and answers the client's
// negotiation once per verb and option, so two agreeing ends never loop.
class TelnetParser {
   public:
    // Returns the answers to send for these bytes; completed lines go to `lines`.
    std::string Feed(const uint8_t* bytes, size_t n, std::vector<std::string>& lines)
    {
        std::string answers;
        // The parser's state lives in the object, so a command, a subnegotiation or a line cut
        // between two reads is picked up where it stopped by the next call.
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[i];
            switch (state_) {
                case State::Data:
                    if (b == kIac)
                        state_ = State::Iac;
                    else
                        Data(b, lines);
                    break;
                case State::Iac:
                    // A doubled 255 stands for one data byte of that value.
                    if (b == kIac) {
                        Data(b, lines);
                        state_ = State::Data;
                    } else if (b >= kSb) {
                        verb_ = b;
                        state_ = State::Option;
                    } else {
                        state_ = State::Data;
                    }
                    break;
                case State::Option:
                    if (verb_ == kSb) {
                        subOption_ = b;
                        sub_.clear();
                        state_ = State::Sub;
                    } else {
                        answers += Answer(verb_, b);
                        state_ = State::Data;
                    }
                    break;
                case State::Sub:
                    if (b == kIac)
                        state_ = State::SubIac;
                    else
                        sub_ += static_cast<char>(b);
                    break;
                case State::SubIac:
                    if (b == kSe) {
                        // The bytes 255 250 24 0, a name and 255 240 leave sub_ holding the 0 and
                        // the name; the 0 marks a reply, and the rest is the terminal type.
                        if (subOption_ == kTerminalType && !sub_.empty() && sub_[0] == kIs) {
                            terminalType_ = sub_.substr(1);
                            negotiated_ = true;
                        }
                        state_ = State::Data;
                    } else {
                        sub_ += static_cast<char>(b);
                        state_ = State::Sub;
                    }
                    break;
            }
        }
        return answers;
    }

    bool Negotiated() const { return negotiated_; }
    const std::string& TerminalType() const { return terminalType_; }

   private:
    enum class State { Data, Iac, Option, Sub, SubIac };

    // CR LF, CR NUL and a lone LF each end one line.
    void Data(uint8_t b, std::vector<std::string>& lines)
    {
        // The line ends at CR, and an LF or NUL right behind it is swallowed. lastWasCr_ is
        // renewed before that return, so in CR LF LF the second LF ends an empty line of its own.
        const bool afterCr = lastWasCr_;
        lastWasCr_ = b == '\r';
        if ((b == '\n' || b == 0) && afterCr) return;
        if (b == '\r' || b == '\n') {
            lines.push_back(line_);
            line_.clear();
        } else if (line_.size() < 4096) {
            // Past 4096 bytes the rest of a line is dropped, which bounds the memory a line
            // without an end can take.
            line_ += static_cast<char>(b);
        }
    }

    std::string Answer(uint8_t verb, uint8_t option)
    {
        // A verb and option pair seen before gets silence, even if its first answer was silence
        // too.
        if (!answered_.insert({verb, option}).second) return {};
        auto reply = [](uint8_t v, uint8_t o) {
            return std::string{static_cast<char>(kIac), static_cast<char>(v), static_cast<char>(o)};
        };
        // The client has agreed to tell its terminal type, so it is asked for the name;
        // negotiated_ waits for the reply.
        if (verb == kWill && option == kTerminalType)
            return std::string{static_cast<char>(kIac),          static_cast<char>(kSb),
                               static_cast<char>(kTerminalType), static_cast<char>(kSend),
                               static_cast<char>(kIac),          static_cast<char>(kSe)};
        // A refusal settles the negotiation as well, with the terminal type left empty.
        if (verb == kWont && option == kTerminalType) {
            negotiated_ = true;
            return {};
        }
        if (verb == kWill && option == kSuppressGoAhead) return reply(kDo, kSuppressGoAhead);
        // These confirm the server's own WILL offers; answering them would only repeat the offer.
        if (verb == kDo && (option == kEcho || option == kSuppressGoAhead)) return {};
        if (verb == kDo) return reply(kWont, option);
        // Other options the client offers are declined. DONT, the remaining WONTs and WILL ECHO
        // fall through to silence.
        if (verb == kWill && option != kEcho) return reply(kDont, option);
        return {};
    }

    State state_ = State::Data;
    uint8_t verb_ = 0;
    uint8_t subOption_ = 0;
    std::string sub_;
    std::string line_;
    bool lastWasCr_ = false;
    bool negotiated_ = false;
    std::string terminalType_;
    std::set<std::pair<uint8_t, uint8_t>> answered_;
};

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Runs one command of a shell line; returns its output.
std::string RunCommand(SimContext& ctx, const std::string& command, std::string& prompt)
{
    if (command.empty()) return {};
    const std::string name = command.substr(0, command.find(' '));
    const std::string args = command.size() > name.size() ? Trim(command.substr(name.size())) : "";
    if (name == "export") {
        if (args.rfind("PS1=", 0) == 0) {
            std::string value = args.substr(4);
            // The line export PS1='$ ' yields a prompt of two characters: the quotes keep the
            // trailing blank from Trim and are then taken off. A lone quote stays as it is.
            if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            prompt = value;
        }
        return {};
    }
    if (name == "echo") return args + "\r\n";
    if (name == "killall") {
        if (args.find("sectionsd") != std::string::npos) ctx.state.SetSectionsd(false);
        return {};
    }
    if (name == "sectionsd" || name == "/bin/sectionsd") {
        ctx.state.SetSectionsd(true);
        return {};
    }
    // Names that succeed without output or effect, where an unknown one gets the shell's error.
    static const std::set<std::string> quiet = {"nhttpd",   "/bin/nhttpd", "thttpd", "/bin/thttpd",
                                                "controld", "true",        "sync",   "cd"};
    if (quiet.count(name)) return {};
    return "sh: " + name + ": not found\r\n";
}

}  // namespace

asio::awaitable<void> ServeTelnet(SimContext& ctx, tcp::socket socket)
{
    const Faults faults = ctx.faults;
    TelnetParser parser;
    std::vector<std::string> lines;
    // The text is taken by value, so the copy lives in the coroutine until the write has finished.
    auto send = [&socket](std::string text) -> asio::awaitable<bool> {
        auto [ec, n] = co_await asio::async_write(socket, asio::buffer(text), kNoThrow);
        co_return !ec;
    };
    // Gives false when the read or the write of the answers fails. Completed lines are appended to
    // the shared vector, so the session loop has to clear it before each read.
    auto readSome = [&]() -> asio::awaitable<bool> {
        uint8_t chunk[1024];
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
        if (ec) co_return false;
        const std::string answers = parser.Feed(chunk, n, lines);
        if (!answers.empty()) co_return co_await send(answers);
        co_return true;
    };

    // Offering ECHO makes the server responsible for showing what is typed, hence the login name
    // and commands repeated in the output below; the password is not.
    const std::string offers = {
        static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kEcho),
        static_cast<char>(kIac), static_cast<char>(kWill), static_cast<char>(kSuppressGoAhead),
        static_cast<char>(kIac), static_cast<char>(kDo),   static_cast<char>(kTerminalType)};
    if (!co_await send(offers)) co_return;
    {
        // The prompt must be the last thing sent: the client recognises it at the end of the
        // latest chunk, so negotiation settles first (or a client that does not negotiate
        // gets it after a second).
        Deadline deadline(socket, 1000ms);
        while (!parser.Negotiated())
            if (!co_await readSome()) break;
    }
    if (!socket.is_open()) co_return;
    ctx.Log("telnet connected" +
            (parser.TerminalType().empty() ? "" : " (terminal " + parser.TerminalType() + ")"));

    enum class Step { Login, Password, Shell } step = Step::Login;
    std::string user;
    std::string prompt = "root@mirado:~# ";
    int failures = 0;
    // The Login fault hides both the login text and the shell prompt, any other prompt fault just
    // the shell prompt.
    const bool showLogin = faults.telnetPrompt != PromptFault::Login;
    const bool showPrompt = faults.telnetPrompt == PromptFault::None;
    if (!co_await send(showLogin ? "\r\nmirado login: " : "\r\n")) co_return;

    for (;;) {
        lines.clear();
        {
            // Made anew for each read, so the two minutes limit silence and not the whole session.
            Deadline idle(socket, 120000ms);
            if (!co_await readSome()) break;
        }
        // One read may finish no line or several; each takes its own step, so a name and password
        // arriving together are both used.
        for (const auto& line : lines) {
            std::string out;
            if (step == Step::Login) {
                if (line.empty()) {
                    out = showLogin ? "mirado login: " : "";
                    if (!out.empty() && !co_await send(out)) co_return;
                    continue;
                }
                user = line;
                out = line + "\r\nPassword: ";
                step = Step::Password;
            } else if (step == Step::Password) {
                const bool ok =
                    user == ctx.config.telnet.user && line == ctx.config.telnet.password;
                ctx.Log("telnet login " + user + (ok ? " ok" : " failed"));
                if (ok) {
                    out = "\r\n\r\nBusyBox built-in shell (ash)\r\n";
                    if (showPrompt) out += prompt;
                    step = Step::Shell;
                } else if (++failures >= 3) {
                    co_await send("\r\nLogin incorrect\r\n");
                    socket.close();
                    co_return;
                } else {
                    out =
                        "\r\nLogin incorrect\r\n" + std::string(showLogin ? "mirado login: " : "");
                    step = Step::Login;
                }
            } else {
                ctx.Log("telnet command " + line);
                // Recorded as received, before trimming and splitting, and also when the line is
                // exit.
                ctx.state.RecordShellCommand(line);
                out = line + "\r\n";
                const std::string command = Trim(line);
                if (command == "exit" || command == "logout") {
                    co_await send(out);
                    std::error_code ec;
                    socket.shutdown(tcp::socket::shutdown_both, ec);
                    socket.close(ec);
                    co_return;
                }
                size_t start = 0;
                // For "killall sectionsd;sync", 22 long, the first round takes 0 to 17, the second
                // 18 to 22, and start 23 ends the loop. An empty command makes one round that
                // yields nothing.
                while (start <= command.size()) {
                    size_t end = command.find(';', start);
                    if (end == std::string::npos) end = command.size();
                    // The prompt goes in by reference, so a changed PS1 already shows at the end
                    // of this line's output.
                    out += RunCommand(ctx, Trim(command.substr(start, end - start)), prompt);
                    start = end + 1;
                }
                if (showPrompt) out += prompt;
            }
            if (!co_await send(out)) co_return;
        }
    }
    std::error_code ec;
    socket.close(ec);
}

}  // namespace satlyx::sim
