/*
 * Turns a fault's name and value text into a change of the Faults struct. A table holds one row
 * per fault with its name, value form, help text and setter; Set looks up the row and runs its
 * setter on a copy, which replaces the real state only on success. FaultHelp prints the same
 * table, so a new row is accepted and documented at once. Timed outages are stored as steady-clock
 * deadlines and stream resets as a running count, while the other faults are plain values.
 */
#include "tools/mirado-sim/faults.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

namespace satlyx::sim {
namespace {

// Succeeds only when the whole text is one number that fits T: "10x", " 10", "+10" and an empty
// text fail, and so does "-1" for an unsigned T. On "10x" `out` has already become 10 when false
// is returned, so callers must discard it on failure.
template <typename T>
bool ParseNumber(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// An empty text counts as on, so a fault named without a value is switched on. Words are matched
// in lower case, and `out` keeps its value when the text is not understood.
bool ParseFlag(const std::string& text, bool& out)
{
    if (text == "1" || text == "on" || text == "true" || text.empty()) {
        out = true;
        return true;
    }
    if (text == "0" || text == "off" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

bool ParsePercent(const std::string& text, double& out)
{
    // Parsed into a local first, so a value outside 0..100 leaves `out` as it was. Both ends of
    // the range are accepted.
    double value = 0;
    if (!ParseNumber(text, value) || value < 0 || value > 100) return false;
    out = value;
    return true;
}

struct FaultEntry {
    const char* name;
    const char* valueForm;
    const char* help;
    // Returns false for a bad value and may by then have changed the Faults it was given, so it
    // must be run on a copy.
    std::function<bool(Faults&, const std::string&)> set;
};

// Built once, on the first call, and shared by Set and FaultHelp. The order of the rows is the
// order of the help text.
const std::vector<FaultEntry>& Table()
{
    static const std::vector<FaultEntry> table = {
        {"delay", "MS", "web and control replies wait MS milliseconds before their first byte",
         [](Faults& f, const std::string& v) { return ParseNumber(v, f.delayMs); }},
        {"close", "1", "web and control requests are closed without an answer",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.closeWithoutAnswer); }},
        {"keep-open", "1",
         "web and control replies carry no Content-Length and their connection stays open until "
         "the client closes it (at most 10 s)",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.keepOpen); }},
        {"not-http", "1", "web and control replies do not start with \"HTTP\"",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.notHttp); }},
        {"garbage", "1", "web and control replies carry a garbage body",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.garbageBody); }},
        {"truncate", "N", "web and control reply bodies are cut after N bytes",
         [](Faults& f, const std::string& v) {
             // A value of 0 is stored as a real limit of zero bytes, which differs from the unset
             // optional. No value of this fault unsets it again; that takes "clear".
             size_t n = 0;
             if (!ParseNumber(v, n)) return false;
             f.truncateBody = n;
             return true;
         }},
        {"reject-auth", "1", "every request of the web interface gets \"401 Unauthorized\"",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.rejectCredentials); }},
        {"only", "PATH", "the web faults above apply only to request paths starting with PATH",
         [](Faults& f, const std::string& v) {
             // Takes any text. An empty one lifts the restriction, because WebFaultApplies then
             // matches all paths.
             f.onlyPath = v;
             return true;
         }},
        {"put-fail", "STATUS",
         "PUT requests are answered with this HTTP status (100..599) and store nothing",
         [](Faults& f, const std::string& v) {
             int status = 0;
             if (!ParseNumber(v, status) || status < 100 || status > 599) return false;
             f.putFailStatus = status;
             return true;
         }},
        {"put-delay", "MS", "PUT requests are answered only after MS milliseconds",
         [](Faults& f, const std::string& v) { return ParseNumber(v, f.putDelayMs); }},
        {"chunked", "1", "web and control replies use the chunked transfer coding",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.chunked); }},
        {"drop-after", "N", "each stream connection is closed after N bytes",
         [](Faults& f, const std::string& v) {
             // As with truncate, 0 is a limit in its own right and "clear" is the way back to no
             // limit.
             uint64_t n = 0;
             if (!ParseNumber(v, n)) return false;
             f.dropAfterBytes = n;
             return true;
         }},
        {"udp-loss", "PCT", "this percentage of UDP datagrams is not sent",
         [](Faults& f, const std::string& v) { return ParsePercent(v, f.udpLossPercent); }},
        {"udp-dup", "PCT", "this percentage of UDP datagrams is sent twice",
         [](Faults& f, const std::string& v) { return ParsePercent(v, f.udpDuplicatePercent); }},
        {"udp-reorder", "PCT", "this percentage of UDP datagrams swaps places with the next",
         [](Faults& f, const std::string& v) { return ParsePercent(v, f.udpReorderPercent); }},
        {"udp-seed", "N", "seed of the UDP fault dice (default 1), for repeatable runs",
         [](Faults& f, const std::string& v) { return ParseNumber(v, f.udpSeed); }},
        {"udp-size", "N", "PES bytes per UDP datagram, 188 to 65000 (default 1316)",
         [](Faults& f, const std::string& v) {
             // The range is checked on a local, so a refused size does not reach the struct.
             size_t n = 0;
             if (!ParseNumber(v, n) || n < 188 || n > 65000) return false;
             f.udpPayloadBytes = n;
             return true;
         }},
        {"udp-stray-ahead", "N",
         "5 s into each UDP stream one extra datagram numbered N ahead of the count is sent",
         [](Faults& f, const std::string& v) { return ParseNumber(v, f.udpStrayAhead); }},
        {"udp-counter-restart", "1", "5 s into each UDP stream its sequence numbers restart at 0",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.udpCounterRestart); }},
        {"udp-stranger", "ADDRESS",
         "from 5 s into each UDP stream, another local ADDRESS (127.x.y.z) sends one datagram a "
         "second, numbered from 1500, to the same port",
         [](Faults& f, const std::string& v) {
             // An empty value fails this prefix test too, so the address is removed by "clear" and
             // not by setting it to nothing.
             if (v.rfind("127.", 0) != 0) return false;
             f.udpStranger = v;
             return true;
         }},
        {"udp-stale", "N",
         "each UDP stream begins with N datagrams of a previous session: another port, numbers "
         "going on from 100000, bytes of the media from another time",
         [](Faults& f, const std::string& v) { return ParseNumber(v, f.udpStale); }},
        {"udp-same-port", "1",
         "every UDP stream to one address and port is sent from one port of the receiver, the "
         "same from session to session",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.udpSamePort); }},
        {"udp-count-carries-on", "1",
         "the sequence numbers of the UDP streams to one address and port are one count that "
         "carries on across sessions instead of starting at 0",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.udpCountCarriesOn); }},
        {"pts-jump", "MS", "2 s into each stream its timestamps jump forward by MS milliseconds",
         [](Faults& f, const std::string& v) {
             // The field is signed, so "-5" parses and is written before the range test refuses
             // it. That is harmless because Set throws the changed copy away.
             return ParseNumber(v, f.ptsJumpMs) && f.ptsJumpMs >= 0;
         }},
        {"gone", "SECONDS",
         "the receiver is away for SECONDS from now (a reboot, a dropped network): its stream "
         "connections are reset and every new connection (web, control, stream, telnet) is reset "
         "at once until it is back",
         [](Faults& f, const std::string& v) {
             // Fractions work: 1.5 becomes 1500 ms. The cap of one day keeps the cast to
             // milliseconds well in range. A new value replaces the old deadline instead of adding
             // to it, and 0 ends the outage at once.
             double seconds = 0;
             if (!ParseNumber(v, seconds) || seconds < 0 || seconds > 86400) return false;
             f.goneUntil = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
             return true;
         }},
        {"reset-streams", "1", "the stream connections open now are reset (TCP RST)",
         [](Faults& f, const std::string& v) {
             bool on = false;
             if (!ParseFlag(v, on)) return false;
             // A count and not a flag, so a second request is still a visible change. The value 0
             // is accepted and does nothing.
             if (on) ++f.streamResets;
             return true;
         }},
        {"udp-silence", "SECONDS",
         "the UDP streams send nothing for SECONDS from now, their connections stay open",
         [](Faults& f, const std::string& v) {
             // Same rules as for "gone": fractions count, a new value replaces the old deadline,
             // and 0 ends the silence.
             double seconds = 0;
             if (!ParseNumber(v, seconds) || seconds < 0 || seconds > 86400) return false;
             f.udpSilentUntil = std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
             return true;
         }},
        {"new-pids", "1",
         "every service moves to PIDs 0x10 higher (0 moves them back), as a receiver comes back "
         "from an update; streams of the old PIDs end",
         [](Faults& f, const std::string& v) { return ParseFlag(v, f.newPids); }},
        {"refuse-stream", "1",
         "the receiver answers but will not stream: the PID request is answered with \"error\", "
         "the stream connections open now are reset and new ones are reset at once",
         [](Faults& f, const std::string& v) {
             if (!ParseFlag(v, f.refuseStream)) return false;
             // Raising the reset count is what drops the connections already open; the flag covers
             // the new ones. Switching the fault off leaves the count alone.
             if (f.refuseStream) ++f.streamResets;
             return true;
         }},
        {"telnet-no-prompt", "shell|login",
         "the telnet shell never shows its prompt (shell), or not even \"login: \" (login)",
         [](Faults& f, const std::string& v) {
             // "1" stands for shell, and "0" or "off" for no fault. Unlike the on/off faults, an
             // empty value is refused here.
             if (v == "shell" || v == "1")
                 f.telnetPrompt = PromptFault::Shell;
             else if (v == "login")
                 f.telnetPrompt = PromptFault::Login;
             else if (v == "0" || v == "off")
                 f.telnetPrompt = PromptFault::None;
             else
                 return false;
             return true;
         }},
    };
    return table;
}

}  // namespace

// Either applies the whole change and returns true, or leaves this object untouched, fills `error`
// and returns false. On success `error` is not written.
bool Faults::Set(const std::string& name, const std::string& value, std::string& error)
{
    if (name == "clear") {
        // The count must outlive the wipe: if it stood at 3, it is still 3 afterwards, so clearing
        // does not move it backwards. The value given with "clear" is ignored.
        const uint32_t resets = streamResets;
        *this = Faults{};
        streamResets = resets;
        return true;
    }
    for (const auto& entry : Table()) {
        if (name != entry.name) continue;
        // The setter works on this copy because some setters write their field before they find
        // the value out of range.
        Faults changed = *this;
        if (!entry.set(changed, value)) {
            error =
                "fault " + name + ": bad value '" + value + "' (expected " + entry.valueForm + ")";
            return false;
        }
        *this = changed;
        return true;
    }
    error = "unknown fault '" + name + "' (see --help)";
    return false;
}

bool Faults::WebFaultApplies(const std::string& target) const
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It compares plain text, so "/web" also covers "/website".
    return onlyPath.empty() || target.rfind(onlyPath, 0) == 0;
}

std::string FaultHelp()
{
    std::string text;
    for (const auto& entry : Table()) {
        std::string left = std::string("  ") + entry.name + "=" + entry.valueForm;
        // Pads the left part to column 32, with at least two spaces before the help text: "
        // delay=MS" has 10 characters and gets 22 spaces.
        left.resize(std::max<size_t>(left.size() + 2, 32), ' ');
        text += left + entry.help + "\n";
    }
    // Written by hand because "clear" has no row in the table; Set handles it before the lookup.
    text += "  clear                           turns every fault off\n";
    return text;
}

}  // namespace satlyx::sim
