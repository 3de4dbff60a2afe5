// satlyx-capture: the capture filter's job on Linux. It prepares the receiver, pulls the live
// stream and writes the MPEG-2 program stream (or one elementary stream) to a file or standard
// output, e.g. `satlyx-capture --host 192.168.1.20 | mpv -`; or it answers one receiver query.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <regex>

#include "tools/satlyx-capture/capture_run.h"

namespace {

// Lives at namespace scope because a signal handler gets no context argument; RunCapture sees the
// same object through a const reference.
std::atomic<bool> interrupted{false};

void OnSignal(int)
{
    // A handler may do little beyond a lock-free atomic store, so the actual stopping is left to
    // the code that reads the flag.
    interrupted = true;
}

// "VIDEO,AUDIO", each decimal or 0x-prefixed hexadecimal.
bool ParsePids(const std::string& text, std::pair<uint32_t, uint32_t>& pids)
{
    // The pattern admits no sign, which std::stoul would accept and wrap around to a huge value.
    // Blanks are allowed around either number.
    static const std::regex kPair(
        R"(^\s*(0[xX][0-9a-fA-F]+|[0-9]+)\s*,\s*(0[xX][0-9a-fA-F]+|[0-9]+)\s*$)");
    std::smatch match;
    if (!std::regex_match(text, match, kPair)) return false;
    auto number = [](const std::string& part) {
        // Base 0 lets std::stoul take the base from the prefix, so 0x1FF and 511 give the same
        // number.
        return static_cast<uint32_t>(std::stoul(part, nullptr, 0));
    };
    // The pattern limits the form but not the number of digits; a number too long for unsigned
    // long makes std::stoul throw, which counts as bad input here.
    try {
        pids = {number(match[1]), number(match[2])};
    } catch (const std::exception&) {
        return false;
    }
    // A packet identifier has 13 bits, so 0x1FFF (8191) is the highest. `pids` has already been
    // assigned when this check fails, so a caller may use it only after a true result.
    return pids.first <= 0x1FFF && pids.second <= 0x1FFF;
}

}  // namespace

int main(int argc, char** argv)
{
    using satlyx::capture::CaptureOptions;
    using satlyx::capture::Elementary;
    using satlyx::capture::Query;

    CaptureOptions options;
    CLI::App app{
        "Live capture from a mirado satellite receiver: writes the MPEG-2 program "
        "stream (or one elementary stream) to a file or standard output.",
        "satlyx-capture"};
    app.add_option("--host", options.host, "receiver host name or address")->capture_default_str();
    app.add_option("--web-port", options.webPort, "port of the receiver's control API")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    app.add_option("--stream-port", options.streamPort, "port of the receiver's streaming server")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    app.add_option("--telnet-port", options.telnetPort, "port of the receiver's telnet service")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    auto* udp = app.add_flag("--udp", options.udp, "receive the streams as UDP datagrams");
    // The upper limit is one below the usual 65535 because the audio takes the next port: 65534
    // leaves 65535 for it.
    app.add_option("--udp-port", options.udpPort,
                   "local port of the video datagrams; the audio's is the next one")
        ->check(CLI::Range(1, 65534))
        ->capture_default_str();
    bool tcp = false;
    // Nothing reads `tcp`; the flag spells out the default and makes the parse fail when --udp is
    // given as well.
    app.add_flag("--tcp", tcp, "receive the streams over TCP (the default)")->excludes(udp);
    std::string pids;
    app.add_option("--pids", pids, "VIDEO,AUDIO packet identifiers instead of asking the receiver");
    app.add_flag("--stop-playback", options.stopPlayback,
                 "stop the receiver's own playback, not only its section daemon");
    app.add_flag("--skip-preparation", options.skipPreparation,
                 "no telnet session before and after the capture");
    app.add_option("--login", options.login, "telnet login")->capture_default_str();
    // CLI11 consults the environment variable only when the option is absent from the command
    // line, so an explicit --password wins.
    app.add_option("--password", options.password,
                   "telnet password (also from SATLYX_TELNET_PASSWORD; default: the firmware's)")
        ->envname("SATLYX_TELNET_PASSWORD");
    app.add_option("--output", options.output, "output file, - for standard output")
        ->capture_default_str();
    std::string elementary;
    app.add_option("--elementary", elementary, "write one elementary stream instead")
        ->check(CLI::IsMember({"video", "audio"}));
    app.add_option("--duration", options.durationSeconds, "stop after SECONDS (default: Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--quiet", options.quiet, "no status lines on standard error");
    app.add_flag("--verbose", options.verbose, "show the filter's diagnostic lines");
    bool listChannels = false;
    bool currentEvent = false;
    auto* list =
        app.add_flag("--list-channels", listChannels, "print the receiver's channel list and exit");
    auto* zap =
        app.add_option("--zap", options.zapChannel, "switch the receiver to channel N and exit");
    auto* event =
        app.add_flag("--current-event", currentEvent, "print the programme running now and exit");
    // An exclusion in CLI11 works in both directions, so these three calls cover each pair of the
    // three queries.
    list->excludes(zap)->excludes(event);
    zap->excludes(event);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help arrives here as a ParseError too; app.exit prints the help and returns 0 for it,
        // or prints the message and returns a nonzero code for a real error.
        return app.exit(error);
    }
    if (!pids.empty()) {
        std::pair<uint32_t, uint32_t> parsed;
        if (!ParsePids(pids, parsed)) {
            std::fprintf(stderr,
                         "satlyx-capture: --pids wants VIDEO,AUDIO (0 to 0x1FFF each), "
                         "not '%s'\n",
                         pids.c_str());
            return 2;
        }
        options.pids = parsed;
    }
    if (elementary == "video") options.elementary = Elementary::Video;
    if (elementary == "audio") options.elementary = Elementary::Audio;
    if (listChannels) options.query = Query::ListChannels;
    // Tests whether --zap was given, not its value, so no channel number has to be reserved for
    // "no zap".
    if (*zap) options.query = Query::Zap;
    if (currentEvent) options.query = Query::CurrentEvent;

    // Queries return before the handlers below are installed, and RunQuery takes no interrupt
    // flag.
    if (options.query != Query::None) {
        return satlyx::capture::RunQuery(options);
    }
    // A closed output pipe must end the capture through its stop step, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Installed before the capture starts, so an early Ctrl-C is already recorded in the flag when
    // RunCapture first reads it.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return satlyx::capture::RunCapture(options, interrupted);
}
