// mirado-sim: a stand-in for the satellite receiver, for tests and the demo.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "tools/mirado-sim/faults.h"
#include "tools/mirado-sim/media_loop.h"
#include "tools/mirado-sim/sim_config.h"
#include "tools/mirado-sim/simulator.h"

namespace {

// The generated media: build/media under the working directory, or next to the build folder
// that holds this binary (<build>/bin/mirado-sim → build/media).
std::string FindMediaDir()
{
    namespace fs = std::filesystem;
    // The error code versions of the filesystem calls are used so that an unreadable link or
    // folder moves the search on instead of throwing.
    std::error_code ec;
    std::vector<fs::path> candidates = {fs::path("build") / "media"};
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /src/build/bin/mirado-sim this adds /src/media, and the next line adds
        // /src/build/media.
        candidates.push_back(exe.parent_path().parent_path().parent_path() / "media");
        candidates.push_back(exe.parent_path().parent_path() / "media");
    }
    for (const auto& dir : candidates)
        if (fs::exists(dir / "video-16x9.pes", ec)) return dir.string();
    // With no match the first candidate is returned all the same, so the path may not exist.
    return candidates.front().string();
}

}  // namespace

// Settings are gathered in order: options, then the configuration, then the options laid over it,
// then faults and clock start. Bad input ends with exit code 2, a simulator that cannot start with
// 1.
int main(int argc, char** argv)
{
    using namespace satlyx::sim;
    CLI::App app{
        "mirado-sim: serves the receiver's web interface, control API, PES streaming and "
        "telnet shell on one address, until SIGINT or SIGTERM."};
    std::string address, configFile, mediaDir;
    // 0 means the option was not given. The range checks below start at 1, so a user cannot pass 0
    // by hand, and the overrides further down rely on that.
    uint16_t webPort = 0, streamPort = 0, telnetPort = 0;
    bool fast = false;
    bool printConfig = false;
    std::vector<std::string> faultArgs;
    std::string clockStart;
    uint32_t zapDelayMs = 0;
    app.add_option("--address", address, "address to serve on (default 127.0.0.1)");
    app.add_option("--web-port", webPort, "web interface and control API port (default 80)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--stream-port", streamPort, "streaming port (default 31338)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--telnet-port", telnetPort, "telnet port (default 23)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--config", configFile, "JSON configuration (default: built-in channels)");
    app.add_option("--media", mediaDir, "folder of the generated .pes media (default build/media)");
    app.add_flag("--fast", fast, "stream as fast as the reader takes instead of in real time");
    app.add_option("--clock-start", clockStart,
                   "90 kHz value the streams' timestamps start from, or wrap-SECONDS for that "
                   "many seconds before they wrap to 0 (default: the media's own)");
    app.add_option("--zap-delay", zapDelayMs,
                   "the receiver's tuning time: zap and service switch requests are answered MS "
                   "milliseconds later (default 0)")
        ->check(CLI::Range(0, 60000));
    app.add_option("--fault", faultArgs, "NAME=VALUE, repeatable; see the list below");
    app.add_flag("--print-config", printConfig,
                 "print the built-in configuration (a starting point for --config) and exit");
    // The fault list comes from the table that Set reads, so the help matches what is accepted.
    app.footer(
        "Faults (also at run time: GET /sim/fault?NAME=VALUE on the web port, no "
        "credentials;\nGET /sim/state shows the receiver's state as JSON):\n" +
        FaultHelp());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help ends here with 0; every option error with one message and exit code 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    // Handled before any configuration is loaded, so it works without a usable --config file and
    // starts no server.
    if (printConfig) {
        std::cout << DefaultConfigJson() << "\n";
        return 0;
    }
    std::string error;
    SimConfig config;
    if (!configFile.empty()) {
        auto loaded = LoadConfigFile(configFile, error);
        if (!loaded) {
            std::cerr << "mirado-sim: " << error << "\n";
            return 2;
        }
        config = std::move(*loaded);
    } else {
        config = DefaultConfig();
    }
    // Options beat the configuration, and a field is replaced only when its option was given.
    if (!address.empty()) config.address = address;
    if (webPort) config.webPort = webPort;
    if (streamPort) config.streamPort = streamPort;
    if (telnetPort) config.telnetPort = telnetPort;
    // The option comes first, then the configuration's folder, then the search. This must happen
    // before config is moved into the simulator below.
    if (mediaDir.empty()) mediaDir = config.mediaDir.empty() ? FindMediaDir() : config.mediaDir;

    Faults faults;
    for (const auto& arg : faultArgs) {
        const auto eq = arg.find('=');
        // Splits at the first "=", so the value may contain more of them. Without one the value is
        // empty, which switches an on/off fault on: "--fault chunked" equals "--fault chunked=1".
        // Arguments apply in the order given, so "clear" undoes those before it, and the time of
        // "gone" runs from here.
        if (!faults.Set(arg.substr(0, eq), eq == std::string::npos ? "" : arg.substr(eq + 1),
                        error)) {
            std::cerr << "mirado-sim: " << error << "\n";
            return 2;
        }
    }
    // Optional, so that a start value of 0 can be told from an option not given, which keeps the
    // media's own timestamps.
    std::optional<uint64_t> clockStartTicks;
    if (!clockStart.empty()) {
        clockStartTicks = ParseClockStart(clockStart);
        if (!clockStartTicks) {
            std::cerr << "mirado-sim: --clock-start wants 90 kHz ticks below 2^33 or "
                         "wrap-SECONDS, not '"
                      << clockStart << "'\n";
            return 2;
        }
    }
    // Writing to a connection the client has closed would otherwise end the process with SIGPIPE;
    // now the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    Simulator simulator(std::move(config), mediaDir, fast, faults);
    // Clock start and zap delay are set before Start, so they are in place before the simulator
    // begins to serve.
    if (clockStartTicks) simulator.SetClockStart(*clockStartTicks);
    simulator.SetZapDelay(zapDelayMs);
    if (!simulator.Start(error)) {
        std::cerr << "mirado-sim: " << error << "\n";
        return 1;
    }
    simulator.Run();
    return 0;
}
