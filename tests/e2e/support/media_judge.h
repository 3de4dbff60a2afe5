#pragma once
// Shared pieces of the end-to-end tests: running the programs under test and ffmpeg, the judge,
// on files in a scratch folder of each test.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

// Content alignment of the test media: each white flash of the picture's top bar and each beep
// of the sound get their decoded time (signalstats and silencedetect); the result is the median
// of beep minus nearest flash, in seconds, on the file's own timestamps. Nothing when the file shows no
// flash or no beep. Compare it with the same figure of the source.
std::optional<double> FlashToBeepOffset(const std::filesystem::path& file);

// A new folder in the temporary directory named after the running test and this process.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

}  // namespace satlyx::e2e
