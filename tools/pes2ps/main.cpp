// pes2ps VIDEO.pes AUDIO.pes OUT.mpg: runs two recorded PES streams through the capture pipeline
// as the stream thread does and writes what the output pin would deliver.

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "tools/common/part_file.h"
#include "tools/pes2ps/stream_replay.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr size_t kPackSize = 2048;

// The output goes out in the queue's large blocks, straight from where they lie.
bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    // A write may take only part of a block, so each pass drops the written prefix and goes on
    // with the rest. An empty block succeeds without a system call.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A signal that arrives before any byte went out is no failure; the same bytes are offered
        // again.
        if (written < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since retrying a write that makes no progress could loop
        // forever.
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& message)
{
    std::cerr << "pes2ps: " << message << "\n";
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv)
{
    using satlyx::tools::ReplayOutput;

    CLI::App app{
        "Multiplexes a video and an audio PES recording into an MPEG-2 program stream "
        "through the capture pipeline."};
    std::string videoPath;
    std::string audioPath;
    std::string outPath;
    ReplayOutput output = ReplayOutput::ProgramStream;
    uint64_t seed = 1;
    bool verbose = false;
    app.add_option("VIDEO.pes", videoPath, "video PES recording")->required();
    app.add_option("AUDIO.pes", audioPath, "audio PES recording")->required();
    app.add_option("OUT.mpg", outPath, "file to write")->required();
    std::string elementary;
    app.add_option("--elementary", elementary,
                   "write only the video or audio elementary stream instead of the program stream")
        ->check(CLI::IsMember({"video", "audio"}));
    app.add_option("--seed", seed, "varies the sizes of the simulated network reads");
    double lossPercent = 0;
    size_t datagramBytes = 1316;
    app.add_option("--loss", lossPercent,
                   "take the recordings in as UDP datagrams and lose this percentage of them")
        ->check(CLI::Range(0.0, 100.0));
    app.add_option("--datagram", datagramBytes, "PES bytes per datagram with --loss")
        ->check(CLI::Range(1, 65532));
    app.add_flag("--verbose", verbose, "show the pipeline's debugger lines");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError in CLI11, so its handler has to stand first;
        // otherwise asking for help would end as a usage error.
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "pes2ps: " << e.what()
                  << " (usage: pes2ps [--elementary video|audio] VIDEO.pes AUDIO.pes OUT.mpg)\n";
        return kExitUsage;
    }

    // Without --elementary the string is empty and the program stream stays selected. The IsMember
    // check has already turned away other words.
    if (elementary == "video") {
        output = ReplayOutput::VideoElementary;
    } else if (elementary == "audio") {
        output = ReplayOutput::AudioElementary;
    }

    std::string error;
    std::unique_ptr<satlyx::tools::FileSource> video;
    std::unique_ptr<satlyx::tools::FileSource> audio;
    // Opens only the recordings the chosen output needs; the other pointer stays null, which
    // ReplayStreams permits. Both inputs are opened before the output file is created, so a bad
    // input path leaves nothing behind.
    if (output != ReplayOutput::AudioElementary &&
        !(video = satlyx::tools::FileSource::Open(videoPath, &error))) {
        return Fail(error);
    }
    if (output != ReplayOutput::VideoElementary &&
        !(audio = satlyx::tools::FileSource::Open(audioPath, &error))) {
        return Fail(error);
    }
    // The output is written under PartPath(), and PutInPlace() is reached only after the replay,
    // the close and the error checks have gone well.
    satlyx::tools::PartFile outFile(outPath);
    const std::string& tempPath = outFile.PartPath();
    const int out = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        return Fail("cannot create " + tempPath + ": " + std::strerror(errno));
    }

    satlyx::tools::ReplaySettings settings;
    settings.output = output;
    settings.seed = seed;
    settings.lossPercent = lossPercent;
    settings.datagramBytes = datagramBytes;
    if (verbose) {
        settings.debugLine = [](std::string_view line) { std::cerr << line; };
    }
    satlyx::tools::ReplaySummary summary;
    try {
        // The replay runs on this thread and returns after the last block. A false from the sink
        // sets sinkFailed but does not stop it, so the result has to be checked afterwards.
        summary = satlyx::tools::ReplayStreams(
            video.get(), audio.get(), settings,
            [out](std::span<const uint8_t> block) { return WriteAll(out, block); });
    } catch (const std::bad_alloc&) {
        ::close(out);
        return Fail("out of memory");
    }
    // Closed before the checks so that the descriptor is released whichever way they go. The
    // result counts because some file systems report a failed write only at close.
    const bool closed = ::close(out) == 0;
    // To the replay a read error looks like the end of a recording, as both give an empty slice.
    // Without this check a shortened output would be put in place as if complete.
    if ((video && video->Failed()) || (audio && audio->Failed())) {
        // If both inputs failed, the video is the one named.
        return Fail("read error on " + (video && video->Failed() ? videoPath : audioPath));
    }
    if (summary.sinkFailed || !closed) {
        return Fail("write error on " + tempPath);
    }
    if (auto renameError = outFile.PutInPlace()) {
        return Fail("cannot write " + outPath + ": " + *renameError);
    }

    std::cerr << "pes2ps: in " << summary.videoBytesIn << " video + " << summary.audioBytesIn
              << " audio bytes, out " << summary.bytesOut << " bytes";
    if (output == ReplayOutput::ProgramStream) {
        // Whole packs only: 1048576 bytes out are reported as 512 packs.
        std::cerr << ", " << summary.bytesOut / kPackSize << " packs";
    }
    std::cerr << ", resyncCount " << summary.resyncCount;
    if (lossPercent > 0) std::cerr << ", " << summary.datagramsLost << " datagrams lost";
    std::cerr << "\n";
    return 0;
}
