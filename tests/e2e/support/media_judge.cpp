/*
 * Runs ffmpeg and ffprobe through the shell and turns what they print into figures a test can
 * compare. File names pass through Quote on their way into a command line, and RunCommand collects
 * exit code and text. On top of that sit picture counts, decoder complaints and the times of
 * flashes and beeps, which JudgeLossyOutput combines into one verdict that can be streamed into a
 * test message. No state is kept between calls, so each figure costs a new run over the file.
 */
#include "tests/e2e/support/media_judge.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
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
    // Nothing can be escaped inside single quotes, so a quote in the text ends the string, adds an
    // escaped quote and opens a new string: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Ran RunCommand(const std::string& command)
{
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // The defaults are returned here: exit code -1 and no output.
    if (!pipe) return ran;
    std::array<char, 4096> buffer;
    size_t n;
    // The pipe is read to its end before pclose, since a child with more output than the pipe
    // holds would otherwise block while pclose waits for it.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        ran.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

fs::path MediaDir(const char* buildDefault)
{
    const char* fromEnvironment = std::getenv("SATLYX_MEDIA");
    // A variable that is set but empty counts as not set.
    return fromEnvironment && *fromEnvironment ? fs::path(fromEnvironment) : fs::path(buildDefault);
}

bool HaveFfmpeg()
{
    return RunCommand("ffmpeg -version").exitCode == 0 &&
           RunCommand("ffprobe -version").exitCode == 0;
}

std::string DecodeErrors(const fs::path& file, const std::string& format)
{
    // The format must stand before -i to apply to the input; without it ffmpeg detects the format
    // itself.
    const std::string forced = format.empty() ? "" : " -f " + format;
    // The null output decodes everything and writes nothing, and at level error an empty result
    // means that the decoder had nothing to report.
    return RunCommand("ffmpeg -hide_banner -nostdin -v error" + forced + " -i " + Quote(file) +
                      " -f null -")
        .output;
}

nlohmann::json Probe(const fs::path& file)
{
    const Ran ran = RunCommand("ffprobe -v error -show_streams -show_format -of json " +
                               Quote(file) + " 2>/dev/null");
    // The false turns off exceptions, so text that is not JSON gives a discarded value, which
    // callers test with is_discarded().
    return nlohmann::json::parse(ran.output, nullptr, false);
}

std::string AudioDecodeErrors(const fs::path& file)
{
    return RunCommand("ffmpeg -hide_banner -nostdin -v error -i " + Quote(file) +
                      " -map 0:a -f null -")
        .output;
}

int64_t DecodedPictures(const fs::path& file)
{
    // -count_frames makes ffprobe really decode the stream instead of trusting its headers, and
    // csv=p=0 prints the bare number that stoll can read.
    const Ran ran = RunCommand("ffprobe -v quiet -select_streams v:0 -count_frames "
                               "-show_entries stream=nb_read_frames -of csv=p=0 " +
                               Quote(file));
    try {
        return std::stoll(ran.output);
    } catch (const std::exception&) {
        // Output that does not start with a number, for instance from an unreadable file, ends
        // here, so -1 stays distinct from a count of 0.
        return -1;
    }
}

int64_t ConcealedPictures(const fs::path& file)
{
    // Level info is needed because ffmpeg reports concealment there, not as an error. Each message
    // counts as one picture.
    const Ran ran = RunCommand("ffmpeg -hide_banner -nostdin -v info -i " + Quote(file) +
                               " -map 0:v -f null -");
    const std::regex concealing("concealing [0-9]+ DC");
    return std::distance(
        std::sregex_iterator(ran.output.begin(), ran.output.end(), concealing),
        std::sregex_iterator());
}

std::optional<double> FlashToBeepOffset(const fs::path& file)
{
    std::vector<double> offsets = FlashToBeepOffsets(file);
    if (offsets.empty()) return std::nullopt;
    std::sort(offsets.begin(), offsets.end());
    // With an even number of offsets this is the upper of the two middle ones: index 2 of 4.
    return offsets[offsets.size() / 2];
}

std::vector<double> FlashToBeepOffsets(const fs::path& file)
{
    // Both streams are decoded in one run: a run that decodes one stream alone starts that
    // stream's times at 0, so each stream would count from its own first timestamp and the
    // figure would move with the distance of the first audio and video timestamps. The
    // timestamps are kept (-copyts) but counted from the file's start: ffmpeg prints times with
    // six digits, which on a broadcast clock far from 0 are steps of 0.1 s.
    std::string videoLog = (fs::temp_directory_path() / "satlyx-flashes-XXXXXX").string();
    // mkstemp creates the file and replaces the X's in place, so videoLog then holds the real
    // name. The descriptor is not needed, as ffmpeg opens the file by name.
    const int fd = mkstemp(videoLog.data());
    if (fd < 0) return {};
    ::close(fd);
    // The picture branch averages the brightness of the top 48 rows and logs it per frame to
    // videoLog. The sound branch passes two narrow filters around 1 kHz, so that other sound
    // counts as silence, and silencedetect reports in ffmpeg's own log, hence level info.
    const Ran audio = RunCommand(
        "ffmpeg -hide_banner -nostdin -v info -copyts -start_at_zero -i " + Quote(file) +
        " -filter_complex " +
        Quote("[0:v:0]crop=iw:48:0:0,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=" +
              videoLog +
              "[v];[0:a:0]bandpass=f=1000:width_type=q:w=4,bandpass=f=1000:width_type=q:w=4,"
              "silencedetect=n=-20dB:d=0.02[a]") +
        " -map '[v]' -map '[a]' -f null -");
    Ran video;
    {
        std::ifstream in(videoLog);
        video.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(videoLog);
    std::vector<double> flashes;
    {
        // The log has two lines per frame, first the time, then the brightness; one match takes
        // both.
        const std::regex frame(R"(pts_time:([-0-9.]+)\s*\n\S*YAVG=([0-9.]+))");
        bool lit = false;
        for (auto it = std::sregex_iterator(video.output.begin(), video.output.end(), frame);
             it != std::sregex_iterator(); ++it) {
            const bool bright = std::stod((*it)[2]) > 200;
            // Only the step from dark to bright counts, so a flash over several frames is one
            // entry at its first frame: 30, 235, 235, 30 gives one time.
            if (bright && !lit) flashes.push_back(std::stod((*it)[1]));
            lit = bright;
        }
    }
    std::vector<double> offsets;
    // The end of a silence is the start of a beep.
    const std::regex beep(R"(silence_end: ([-0-9.]+))");
    for (auto it = std::sregex_iterator(audio.output.begin(), audio.output.end(), beep);
         it != std::sregex_iterator(); ++it) {
        const double at = std::stod((*it)[1]);
        // Without flashes this value stays and the limit below drops the beep. A beep at 4.03 with
        // flashes at 2 and 4 gives 0.03.
        double best = 1e9;
        for (const double flash : flashes) {
            if (std::fabs(at - flash) < std::fabs(best)) best = at - flash;
        }
        if (std::fabs(best) < 0.9) offsets.push_back(best);  // flashes are 2 s apart
    }
    return offsets;
}

LossJudgement JudgeLossyOutput(const fs::path& file, double seconds, double sourceOffset)
{
    constexpr double kPictureSeconds = 1 / 25.0;
    constexpr double kAligned = 0.040;
    LossJudgement judgement;
    const auto decoded = static_cast<double>(DecodedPictures(file));
    const auto concealed = static_cast<double>(ConcealedPictures(file));
    // For example, 480 decoded pictures, 24 of them concealed, over 20 s give a cover of 0.96 and
    // an intact cover of 0.912. The seconds must not be 0.
    judgement.cover = decoded * kPictureSeconds / seconds;
    judgement.intactCover = (decoded - concealed) * kPictureSeconds / seconds;
    std::vector<double> errors;
    for (const double offset : FlashToBeepOffsets(file)) errors.push_back(offset - sourceOffset);
    judgement.pairs = errors.size();
    // Without pairs offsetError and alignedShare stay 0, so an error of 0 means something only
    // when pairs is above 0.
    if (!errors.empty()) {
        std::sort(errors.begin(), errors.end());
        judgement.offsetError = errors[errors.size() / 2];
        const auto aligned = std::count_if(errors.begin(), errors.end(),
                                           [](double e) { return std::fabs(e) <= kAligned; });
        judgement.alignedShare = static_cast<double>(aligned) / static_cast<double>(errors.size());
    }
    judgement.audioErrors = AudioDecodeErrors(file);
    return judgement;
}

std::ostream& operator<<(std::ostream& os, const LossJudgement& j)
{
    // Rounds to one decimal: 0.9876 becomes 98.8.
    const auto percent = [](double share) { return std::round(share * 1000) / 10; };
    return os << "pictures cover " << percent(j.cover) << " % (" << percent(j.intactCover)
              << " % without concealment), flash to beep " << std::round(j.offsetError * 1000)
              << " ms off the source, " << percent(j.alignedShare) << " % of " << j.pairs
              << " pairs within 40 ms";
}

fs::path MakeScratchFolder(const std::string& prefix)
{
    // This is null outside a running test, so the function must be called from within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterised tests contain slashes, which would otherwise make nested folders.
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    // The process number keeps parallel runs apart. A second call with the same prefix in the same
    // test gives the same folder, and removing it is left to the caller.
    const fs::path folder =
        fs::temp_directory_path() / (prefix + "-" + name + "-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

}  // namespace satlyx::e2e
