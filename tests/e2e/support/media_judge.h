#pragma once
// Shared pieces of the end-to-end tests: running the programs under test and ffmpeg, the judge,
// on files in a scratch folder of each test.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace satlyx::e2e {

constexpr int64_t kSyncTolerance = 9000;  // 100 ms in 90 kHz ticks

struct Ran {
    int exitCode = -1;
    std::string output;  // standard error, and standard output unless the command redirects it
};

// The text in single quotes for the shell, whatever it holds.
std::string Quote(const std::string& text);

Ran RunCommand(const std::string& command);

// The media of scripts/make-media: the environment's SATLYX_MEDIA, else the build's default.
std::filesystem::path MediaDir(const char* buildDefault);

bool HaveFfmpeg();

// Everything ffmpeg reports at error level while decoding the whole file.
std::string DecodeErrors(const std::filesystem::path& file, const std::string& format = "");

// ffprobe's streams and format of the file; discarded JSON when it cannot read it.
nlohmann::json Probe(const std::filesystem::path& file);

// The decoder's complaints about the file's audio alone.
std::string AudioDecodeErrors(const std::filesystem::path& file);

// Pictures ffmpeg decodes from the file's video, those it had to conceal parts of included.
int64_t DecodedPictures(const std::filesystem::path& file);
// Pictures of which ffmpeg had to conceal parts (lost slices).
int64_t ConcealedPictures(const std::filesystem::path& file);

// Each beep's time minus that of its nearest flash, in seconds, beep by beep (see below).
std::vector<double> FlashToBeepOffsets(const std::filesystem::path& file);

// Content alignment of the test media: each white flash of the picture's top bar and each beep
// of the sound get their decoded time (signalstats and silencedetect); the result is the median
// of beep minus nearest flash, in seconds, on the file's own timestamps. Nothing when the file shows no
// flash or no beep. Compare it with the same figure of the source.
std::optional<double> FlashToBeepOffset(const std::filesystem::path& file);

// How a program stream made over a lossy link holds up, judged by ffmpeg.
struct LossJudgement {
    // Decoded pictures at 25 per second over the time the output should cover, with and
    // without the pictures the decoder had to conceal parts of.
    double cover = 0;
    double intactCover = 0;
    // Median flash-to-beep offset minus the source's, and the share of flash/beep pairs within
    // 40 ms of the source's offset (a loss that hits a flash or a beep moves that one pair).
    double offsetError = 0;
    double alignedShare = 0;
    size_t pairs = 0;
    std::string audioErrors;
};
LossJudgement JudgeLossyOutput(const std::filesystem::path& file, double seconds,
                               double sourceOffset);
std::ostream& operator<<(std::ostream& os, const LossJudgement& judgement);

// A new folder in the temporary directory named after the running test and this process.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

}  // namespace satlyx::e2e
