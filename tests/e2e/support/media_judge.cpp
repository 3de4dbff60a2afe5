#include "tests/e2e/support/media_judge.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <vector>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace satlyx::e2e {

namespace fs = std::filesystem;

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Ran RunCommand(const std::string& command)
{
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return ran;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        ran.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

fs::path MediaDir(const char* buildDefault)
{
    const char* fromEnvironment = std::getenv("SATLYX_MEDIA");
    return fromEnvironment && *fromEnvironment ? fs::path(fromEnvironment) : fs::path(buildDefault);
}

bool HaveFfmpeg()
{
    return RunCommand("ffmpeg -version").exitCode == 0 &&
           RunCommand("ffprobe -version").exitCode == 0;
}

std::string DecodeErrors(const fs::path& file, const std::string& format)
{
    const std::string forced = format.empty() ? "" : " -f " + format;
    return RunCommand("ffmpeg -hide_banner -nostdin -v error" + forced + " -i " + Quote(file) +
                      " -f null -")
        .output;
}

nlohmann::json Probe(const fs::path& file)
{
    const Ran ran = RunCommand("ffprobe -v error -show_streams -show_format -of json " +
                               Quote(file) + " 2>/dev/null");
    return nlohmann::json::parse(ran.output, nullptr, false);
}

std::optional<double> FlashToBeepOffset(const fs::path& file)
{
    const Ran video = RunCommand(
        "ffmpeg -hide_banner -nostdin -v error -copyts -i " + Quote(file) +
        " -map 0:v:0 -vf 'crop=iw:48:0:0,signalstats,"
        "metadata=print:key=lavfi.signalstats.YAVG:file=-' -f null - 2>/dev/null");
    const Ran audio = RunCommand(
        "ffmpeg -hide_banner -nostdin -v info -copyts -i " + Quote(file) +
        " -map 0:a:0 -af 'bandpass=f=1000:width_type=q:w=4,bandpass=f=1000:width_type=q:w=4,"
        "silencedetect=n=-20dB:d=0.02' -f null -");
    std::vector<double> flashes;
    {
        const std::regex frame(R"(pts_time:([-0-9.]+)\s*\n\S*YAVG=([0-9.]+))");
        bool lit = false;
        for (auto it = std::sregex_iterator(video.output.begin(), video.output.end(), frame);
             it != std::sregex_iterator(); ++it) {
            const bool bright = std::stod((*it)[2]) > 200;
            if (bright && !lit) flashes.push_back(std::stod((*it)[1]));
            lit = bright;
        }
    }
    std::vector<double> offsets;
    const std::regex beep(R"(silence_end: ([-0-9.]+))");
    for (auto it = std::sregex_iterator(audio.output.begin(), audio.output.end(), beep);
         it != std::sregex_iterator(); ++it) {
        const double at = std::stod((*it)[1]);
        double best = 1e9;
        for (const double flash : flashes) {
            if (std::fabs(at - flash) < std::fabs(best)) best = at - flash;
        }
        if (std::fabs(best) < 0.9) offsets.push_back(best);  // flashes are 2 s apart
    }
    if (offsets.empty()) return std::nullopt;
    std::sort(offsets.begin(), offsets.end());
    return offsets[offsets.size() / 2];
}

fs::path MakeScratchFolder(const std::string& prefix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const fs::path folder =
        fs::temp_directory_path() / (prefix + "-" + name + "-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

}  // namespace satlyx::e2e
