// ts2pes IN.ts PID OUT.pes: writes the PES bytes of one PID of a transport stream back to back,
// the way a receiver's streaming server sends them.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/part_file.h"
#include "tools/ts2pes/ts_pes_extractor.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Accepts decimal or 0x-prefixed hexadecimal, as PIDs are usually written.
std::optional<uint16_t> ParsePid(const std::string& text)
{
    try {
        size_t used = 0;
        const unsigned long value = std::stoul(text, &used, 0);
        // `used` must cover the whole text, so "256abc" is refused. The range is checked before
        // narrowing to 16 bits, otherwise 0x10100 would pass as 0x0100.
        if (used != text.size() || value > 0x1FFF) {
            return std::nullopt;
        }
        return static_cast<uint16_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int Fail(const std::string& message)
{
    std::cerr << "ts2pes: " << message << "\n";
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Writes the PES bytes of one PID of an MPEG transport stream back to back."};
    std::string inPath;
    std::string pidText;
    std::string outPath;
    app.add_option("IN.ts", inPath, "transport stream to read")->required();
    app.add_option("PID", pidText, "packet identifier, decimal or 0x hexadecimal")->required();
    app.add_option("OUT.pes", outPath, "file to write")->required();
    try {
        // CallForHelp derives from ParseError, so its handler has to come first or --help would
        // end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "ts2pes: " << e.what() << " (usage: ts2pes IN.ts PID OUT.pes)\n";
        return kExitUsage;
    }

    const std::optional<uint16_t> pid = ParsePid(pidText);
    if (!pid) {
        std::cerr << "ts2pes: PID '" << pidText << "' is not a number from 0 to 0x1FFF\n";
        return kExitUsage;
    }

    std::ifstream in(inPath, std::ios::binary);
    if (!in) {
        return Fail("cannot open " + inPath + ": " + std::strerror(errno));
    }
    // The output is written under the part path; PutInPlace is called only after reading, writing
    // and the check for a payload start have all succeeded.
    satlyx::tools::PartFile outFile(outPath);
    const std::string& tempPath = outFile.PartPath();
    std::ofstream out(tempPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Fail("cannot create " + tempPath + ": " + std::strerror(errno));
    }

    // The sink reports no failure itself. A failed write leaves its error state set in `out`,
    // which is tested once after the close.
    satlyx::TsPesExtractor extractor(*pid, [&out](std::span<const uint8_t> payload) {
        out.write(reinterpret_cast<const char*>(payload.data()),
                  static_cast<std::streamsize>(payload.size()));
    });
    std::vector<uint8_t> chunk(1 << 20);
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still count:
        // a file of 2.5 MiB arrives as 1, 1 and 0.5 MiB. They must be fed before the loop
        // condition is tested again.
        const auto got = static_cast<size_t>(in.gcount());
        extractor.Feed(std::span<const uint8_t>(chunk.data(), got));
    }
    // Tests bad() because the ordinary end of the file sets the fail state as well.
    if (in.bad()) {
        return Fail("read error in " + inPath);
    }
    // Has to run before the close, as the bytes still held back may yield a last packet for the
    // sink.
    extractor.Finish();
    // Closing flushes the buffered rest, so an error on the final bytes still shows in the test
    // below.
    out.close();
    if (!out) {
        return Fail("write error on " + tempPath);
    }

    const satlyx::TsPesCounts& counts = extractor.Counts();
    // Without a payload start the sink was never called, so this returns before an empty file
    // could be put at outPath.
    if (!extractor.SawPayloadStart()) {
        // Room for "0x1FFF" and the terminating zero, 7 characters.
        char pidHex[8];
        std::snprintf(pidHex, sizeof pidHex, "0x%04X", *pid);
        return Fail("no PES of PID " + std::string(pidHex) + " in " + inPath);
    }
    if (auto renameError = outFile.PutInPlace()) {
        return Fail("cannot write " + outPath + ": " + *renameError);
    }
    std::cerr << "ts2pes: " << counts.packets << " packets, " << counts.payloadBytes
              << " bytes written, " << counts.continuityErrors << " continuity errors, "
              << counts.duplicates << " duplicates, " << counts.damagedPackets << " damaged, "
              << counts.skippedBytes << " bytes skipped\n";
    return 0;
}
