#include "tests/e2e/support/media_judge.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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
