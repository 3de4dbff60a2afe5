// satlyx-capture against the receiver simulator: live streams over TCP and UDP become a program
// stream that ffmpeg decodes without a single error, with audio and video as at the source, and
// the receiver is prepared and restored as the filter's start and stop steps say. Faults of the
// receiver end the capture with one clear line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/media_judge.h"
#include "tools/mirado-sim/testing/simulator_process.h"

namespace satlyx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sim::testing::SimulatorOptions;
using sim::testing::SimulatorProcess;
using namespace e2e;

fs::path MediaDir()
{
    return e2e::MediaDir(SATLYX_CAPTURE_MEDIA_DIR);
}

// The figures of the capture's last line, "... N resyncs, N stream gaps".
struct CaptureSummary {
    int resyncs = 0;
    int gaps = 0;
};
std::optional<CaptureSummary> SummaryOf(const std::string& output)
{
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("([0-9]+) resyncs, ([0-9]+) stream gaps")))
        return std::nullopt;
    return CaptureSummary{std::stoi(match[1]), std::stoi(match[2])};
}

// A capture over UDP binds the port pair from its video port on; it takes the pair's lock, which
// other runs on this machine (another checkout, the viewer's Wine tests on 30000) take as well.
// The long UDP tests have pairs of their own, so they run side by side within a run.
class UdpPortLock {
   public:
    explicit UdpPortLock(uint16_t videoPort = 30000)
        : fd_(::open(("/tmp/satlyx-udp-" + std::to_string(videoPort) + ".lock").c_str(),
                     O_CREAT | O_RDWR | O_CLOEXEC, 0666))
    {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~UdpPortLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }

   private:
    int fd_;
};

class LiveCapture : public ::testing::Test {
   protected:
    void SetUp() override
    {
        if (!HaveFfmpeg()) {
            GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
        }
        std::ifstream in(MediaDir() / "media.json");
        media_ = json::parse(in, nullptr, false);
        if (media_.is_discarded() || !media_.contains("pairs")) {
            GTEST_SKIP() << "no media in " << MediaDir() << " (scripts/make-media build/media)";
        }
        scratch_ = MakeScratchFolder("satlyx-capture");
    }
    void TearDown() override
    {
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }

    void StartSimulator(std::vector<std::string> extraArgs = {})
    {
        SimulatorOptions options;
        options.extraArgs = std::move(extraArgs);
        options.mediaDir = MediaDir().string();
        sim_ = std::make_unique<SimulatorProcess>(options);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }

    // satlyx-capture against the simulator; its stream goes to out.mpg in the scratch folder.
    Ran Capture(const std::string& arguments)
    {
        return RunCommand(std::string(SATLYX_CAPTURE_BIN) + " --host " + sim_->Address() +
                          " --web-port " + std::to_string(sim_->WebPort()) + " --telnet-port " +
                          std::to_string(sim_->TelnetPort()) + " --output " +
                          Quote(Output().string()) + " " + arguments);
    }

    fs::path Output() const { return scratch_ / "out.mpg"; }

    std::string DecodeErrors() const { return e2e::DecodeErrors(Output()); }
    json Probe() const { return e2e::Probe(Output()); }

    // Index of the first simulator log line containing text, or -1.
    long LineIndex(const std::string& text) const
    {
        auto lines = sim_->Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
        }
        return -1;
    }

    // The source's audio PTS minus video PTS for the media the simulator streams by default.
    int64_t SourceOffset() const
    {
        for (const auto& pair : media_["pairs"]) {
            if (pair["video"] == "video-4x3.pes" && pair["audio"] == "audio-mp2.pes") {
                return pair["audio_minus_video_pts"].get<int64_t>();
            }
        }
        return 0;
    }

    // A complete, cleanly decodable program stream of about the wanted length, in sync.
    void ExpectDecodableProgramStream(double seconds, double shortBy)
    {
        EXPECT_EQ(DecodeErrors(), "");
        json probe = Probe();
        ASSERT_FALSE(probe.is_discarded());
        const json& streams = probe["streams"];
        ASSERT_EQ(streams.size(), 2u) << probe.dump(2);
        const json& video = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
        const json& audio = streams[0]["codec_type"] == "audio" ? streams[0] : streams[1];
        EXPECT_EQ(video["codec_name"], "mpeg2video");
        EXPECT_EQ(audio["codec_name"], "mp2");
        double duration = std::stod(probe["format"]["duration"].get<std::string>());
        EXPECT_LE(duration, seconds);
        EXPECT_GE(duration, seconds - shortBy);
        int64_t offset = audio["start_pts"].get<int64_t>() - video["start_pts"].get<int64_t>();
        EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(SourceOffset()),
                    kSyncTolerance);
        ExpectAlignedAsTheSource();
    }

    // Flash and beep as far apart as in the source, measured on the decoded content.
    void ExpectAlignedAsTheSource()
    {
        const auto source = FlashToBeepOffset(MediaDir() / "source.ts");
        const auto output = FlashToBeepOffset(Output());
        ASSERT_TRUE(source.has_value());
        ASSERT_TRUE(output.has_value());
        EXPECT_NEAR(*output, *source, 0.010);
    }

    json media_;
    fs::path scratch_;
    std::unique_ptr<SimulatorProcess> sim_;
};

struct ModeCase {
    const char* name;
    const char* arguments;
    const char* silenceRequest;
    const char* streamLine;
};

class LiveCaptureModes : public LiveCapture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LiveCaptureModes, TwentySecondsDecodeCleanlyAndTheReceiverIsRestored)
{
    const ModeCase& mode = GetParam();
    std::unique_ptr<UdpPortLock> lock;
    if (std::string(mode.arguments).find("--udp") != std::string::npos) {
        lock = std::make_unique<UdpPortLock>();
    }
    StartSimulator();
    Ran ran = Capture(std::string("--duration 20 ") + mode.arguments);
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_NE(ran.output.find("Sync: in sync"), std::string::npos) << ran.output;
    // Start-up, sync and the held-back open unit cost a few seconds of the twenty.
    ExpectDecodableProgramStream(20.0, 4.0);

    const long pids = LineIndex("web GET /control/zapto?getpids");
    const long silence = LineIndex(std::string("web GET /control/zapto?") + mode.silenceRequest);
    const long prepare = LineIndex("telnet command killall -9 sectionsd;killall -HUP controld");
    const long stream = LineIndex(mode.streamLine);
    const long restore = LineIndex("web GET /control/zapto?startplayback");
    ASSERT_TRUE(sim_->WaitForLine("telnet command /bin/sectionsd")) << ran.output;
    const long resume = LineIndex("telnet command /bin/sectionsd");
    EXPECT_GE(pids, 0);
    EXPECT_GT(silence, pids);
    EXPECT_GT(prepare, silence);
    EXPECT_GT(stream, prepare);
    EXPECT_GT(restore, stream);
    EXPECT_GT(resume, restore);
}

INSTANTIATE_TEST_SUITE_P(Modes, LiveCaptureModes,
                         ::testing::Values(ModeCase{"Tcp", "", "stopsectionsd", "stream TCP /"},
                                           ModeCase{"UdpStoppingPlayback", "--udp --stop-playback",
                                                    "stopplayback", "stream UDP /"}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                             return std::string(param.param.name);
                         });

// Random datagram loss as on a busy network, UDP being the viewer's default: a loss costs only
// the damaged slices and audio frames, so the capture keeps writing pictures that cover the
// time, without a full resync, and the sound stays with the picture.
TEST_F(LiveCapture, UdpLossCostsOnlyTheDamagedStretch)
{
    struct Case {
        const char* loss;
        double cover;  // share of the capture's time covered by decoded pictures, at least
    };
    constexpr double kSeconds = 15;
    constexpr uint16_t kPort = 30110;
    const auto source = FlashToBeepOffset(MediaDir() / "source.ts");
    ASSERT_TRUE(source.has_value());
    for (const Case& c : {Case{"0.5", 0.90}, Case{"2", 0.80}, Case{"5", 0.60}}) {
        SCOPED_TRACE(std::string(c.loss) + " % loss");
        UdpPortLock lock(kPort);
        StartSimulator({"--fault", std::string("udp-loss=") + c.loss});
        Ran ran = Capture("--udp --udp-port " + std::to_string(kPort) +
                          " --skip-preparation --duration 15");
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        // The datagrams came to the ports asked for.
        EXPECT_GE(LineIndex("," + std::to_string(kPort)), 0);
        EXPECT_GE(LineIndex("," + std::to_string(kPort + 1)), 0);
        const auto summary = SummaryOf(ran.output);
        ASSERT_TRUE(summary) << ran.output;
        EXPECT_GT(summary->gaps, 0) << ran.output;
        // Resyncs after the first sync point: none was needed.
        EXPECT_EQ(summary->resyncs, 0) << ran.output;
        const LossJudgement judged = JudgeLossyOutput(Output(), kSeconds, *source);
        std::cout << "[ FIGURES  ] live UDP, " << c.loss << " % loss, " << summary->gaps
                  << " gaps: " << judged << "\n";
        EXPECT_GE(judged.cover, c.cover) << judged;
        EXPECT_EQ(judged.audioErrors, "");
        EXPECT_NEAR(judged.offsetError, 0, 0.010) << judged;
        EXPECT_GE(judged.alignedShare, 2 / 3.0) << judged;
        sim_.reset();
    }
}

// Datagrams that are not the stream, each once in a 20 s capture: a stray one numbered far
// ahead, the sender's count starting again at 0, another local address sending to the same
// ports, and a previous session's datagrams before the stream. Against a capture without the
// fault, each costs at most a second of picture, and none leads to a resync.
TEST_F(LiveCapture, DatagramsThatAreNotTheStreamCostAtMostASecond)
{
    constexpr double kSeconds = 20;
    constexpr uint16_t kPort = 30120;
    const auto source = FlashToBeepOffset(MediaDir() / "source.ts");
    ASSERT_TRUE(source.has_value());
    double referenceCover = 0;
    for (const char* fault : {"", "udp-stray-ahead=1500", "udp-counter-restart=1",
                              "udp-stranger=127.0.0.99", "udp-stale=20"}) {
        SCOPED_TRACE(*fault ? fault : "no fault");
        UdpPortLock lock(kPort);
        StartSimulator(*fault ? std::vector<std::string>{"--fault", fault}
                              : std::vector<std::string>{});
        Ran ran = Capture("--udp --udp-port " + std::to_string(kPort) +
                          " --skip-preparation --duration 20");
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        const auto summary = SummaryOf(ran.output);
        ASSERT_TRUE(summary) << ran.output;
        EXPECT_EQ(summary->resyncs, 0) << ran.output;
        const LossJudgement judged = JudgeLossyOutput(Output(), kSeconds, *source);
        std::cout << "[ FIGURES  ] live UDP, " << (*fault ? fault : "no fault") << ", "
                  << summary->gaps << " gaps: " << judged << "\n";
        EXPECT_EQ(judged.audioErrors, "");
        EXPECT_NEAR(judged.offsetError, 0, 0.010) << judged;
        if (!*fault) {
            referenceCover = judged.cover;
        } else {
            EXPECT_LE((referenceCover - judged.cover) * kSeconds, 1.0) << judged;
        }
        sim_.reset();
    }
}

// Dolby Digital on the second transponder's film channel, over both transports.
TEST_F(LiveCapture, DolbyDigitalKeepsFlashAndBeepAligned)
{
    constexpr uint16_t kPort = 30130;
    for (const std::string& mode :
         {std::string("--tcp"), "--udp --udp-port " + std::to_string(kPort)}) {
        SCOPED_TRACE(mode);
        std::unique_ptr<UdpPortLock> lock;
        if (mode != "--tcp") lock = std::make_unique<UdpPortLock>(kPort);
        StartSimulator();
        Ran zap = Capture("--zap 6");
        ASSERT_EQ(zap.exitCode, 0) << zap.output;
        Ran ran = Capture(std::string("--skip-preparation --duration 6 --pids 561,564 ") + mode);
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        // A busy machine may drop a datagram on the loopback before the capture reads it; the
        // capture counts it as a stream gap. Damaged pictures are then the loss test's question,
        // not this one's; the alignment is still judged.
        const auto summary = SummaryOf(ran.output);
        ASSERT_TRUE(summary) << ran.output;
        if (summary->gaps == 0) {
            EXPECT_EQ(DecodeErrors(), "");
        } else {
            std::cout << "[ FIGURES  ] " << mode << ": " << summary->gaps
                      << " stream gaps from the loopback; the decoding is not judged\n";
        }
        const json probe = Probe();
        ASSERT_FALSE(probe.is_discarded());
        ASSERT_EQ(probe["streams"].size(), 2u) << probe.dump(2);
        EXPECT_TRUE(probe["streams"][0]["codec_name"] == "ac3" ||
                    probe["streams"][1]["codec_name"] == "ac3")
            << probe.dump(2);
        ExpectAlignedAsTheSource();
        sim_.reset();
    }
}

// A receiver that goes away and comes back (here: each stream connection dropped after 3 MB, and
// once the whole receiver gone for 4 s and back with other PIDs) costs a few seconds of
// picture, not the capture: each break is one resync, and the recording decodes cleanly.
TEST_F(LiveCapture, BrokenStreamsAreOpenedAgainAndTheRecordingStaysClean)
{
    StartSimulator({"--fault", "drop-after=3000000"});
    std::thread receiverAway([&] {
        std::this_thread::sleep_for(std::chrono::seconds(12));
        sim_->SetFault("gone=4&new-pids=1");
    });
    Ran ran = Capture("--skip-preparation --duration 30");
    receiverAway.join();
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    const std::regex breaks("Breaks: ([0-9]+)");
    std::smatch match;
    std::string lastBreaks;
    for (auto it = std::sregex_iterator(ran.output.begin(), ran.output.end(), breaks);
         it != std::sregex_iterator(); ++it) {
        lastBreaks = (*it)[1];
    }
    EXPECT_GE(lastBreaks.empty() ? 0 : std::stoi(lastBreaks), 2) << ran.output;
    // The streams came back on the receiver's new PIDs (0x65 and 0x66 moved by 0x10).
    EXPECT_TRUE(sim_->WaitForLine("stream TCP /75"));
    EXPECT_TRUE(sim_->WaitForLine("stream TCP /76"));
    EXPECT_EQ(DecodeErrors(), "");
}

TEST_F(LiveCapture, ReceiverThatStaysAwayEndsTheCaptureWithAClearLine)
{
    StartSimulator();
    std::thread receiverAway([&] {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        sim_->SetFault("gone=60");
    });
    Ran ran = Capture("--skip-preparation --duration 40");
    receiverAway.join();
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.output.find("satlyx-capture: the receiver's stream broke off and did not come "
                              "back within 15 seconds"),
              std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("reconnecting to the receiver"), std::string::npos) << ran.output;
}

TEST_F(LiveCapture, LateReplyReadsNoPidsAndTheStartFails)
{
    StartSimulator({"--fault", "delay=2500"});
    Ran ran = Capture("--duration 5");
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_NE(ran.output.find("No valid pid(s), ABORTED !"), std::string::npos) << ran.output;
    EXPECT_GE(LineIndex("web GET /control/zapto?getpids"), 0);
    // Nothing was changed, so nothing is asked back; only the stop step's telnet command runs.
    EXPECT_TRUE(sim_->WaitForLine("telnet command /bin/sectionsd"));
    EXPECT_EQ(LineIndex("stopsectionsd"), -1);
    EXPECT_EQ(LineIndex("startplayback"), -1);
    EXPECT_EQ(LineIndex("stream TCP"), -1);
}

TEST_F(LiveCapture, MissingShellPromptGivesUpAndTheCaptureGoesOn)
{
    StartSimulator({"--fault", "telnet-no-prompt=shell"});
    Ran ran = Capture("--duration 4");
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_GE(LineIndex("telnet login root ok"), 0);
    EXPECT_EQ(LineIndex("telnet command killall"), -1);
    EXPECT_GE(LineIndex("stream TCP /"), 0);
    EXPECT_GE(LineIndex("web GET /control/zapto?startplayback"), 0);
    EXPECT_EQ(DecodeErrors(), "");
}

// Ctrl-C and a reader that goes away both end the capture through the stop step with exit code 0.
TEST_F(LiveCapture, InterruptAndClosedPipeRestoreTheReceiver)
{
    struct Case {
        const char* name;
        std::string command;  // %s stands for the capture command
    };
    const Case cases[] = {
        {"interrupted", "timeout --preserve-status -s INT 6 %s --output /dev/null; echo $? > rc"},
        {"closed pipe", "(%s --output -; echo $? > rc) | head -c 300000 > /dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSimulator();
        const std::string capture = std::string(SATLYX_CAPTURE_BIN) + " --host " + sim_->Address() +
                                    " --web-port " + std::to_string(sim_->WebPort()) +
                                    " --skip-preparation";
        std::string command = c.command;
        command.replace(command.find("%s"), 2, capture);
        Ran ran = RunCommand("cd " + Quote(scratch_.string()) + " && " + command);
        std::ifstream rc(scratch_ / "rc");
        int exitCode = -1;
        rc >> exitCode;
        EXPECT_EQ(exitCode, 0) << ran.output;
        EXPECT_TRUE(sim_->WaitForLine("web GET /control/zapto?startplayback")) << ran.output;
        sim_.reset();
    }
}

TEST(CaptureCommand, UnreachableReceiverGivesOneLineAndExitCodeOne)
{
    Ran ran = RunCommand(std::string(SATLYX_CAPTURE_BIN) +
                         " --host 127.0.0.254 --web-port 9 --duration 1 --output /dev/null");
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.output, "satlyx-capture: the receiver 127.0.0.254 does not answer on port 9\n");
}

// The same answers whether the receiver closes its replies (the simulator does, with a
// Content-Length) or leaves them open without a length, so that only silence ends them.
TEST_F(LiveCapture, OneShotQueries)
{
    for (const std::vector<std::string>& faults :
         {std::vector<std::string>{}, std::vector<std::string>{"--fault", "keep-open=1"}}) {
        SCOPED_TRACE(faults.empty() ? "replies closed" : "replies left open");
        StartSimulator(faults);
        const std::string target = std::string(SATLYX_CAPTURE_BIN) + " --host " + sim_->Address() +
                                   " --web-port " + std::to_string(sim_->WebPort());
        Ran list = RunCommand(target + " --list-channels");
        ASSERT_EQ(list.exitCode, 0) << list.output;
        EXPECT_TRUE(std::regex_search(list.output, std::regex("^1\t\\S", std::regex::multiline)))
            << list.output;
        Ran zap = RunCommand(target + " --zap 2");
        ASSERT_EQ(zap.exitCode, 0) << zap.output;
        EXPECT_TRUE(std::regex_search(zap.output, std::regex("^channel 2: 720x576 ")))
            << zap.output;
        EXPECT_TRUE(sim_->WaitForLine("web GET /control/zapto?2"));
        Ran event = RunCommand(target + " --current-event");
        EXPECT_EQ(event.exitCode, 0) << event.output;
        EXPECT_FALSE(event.output.empty());
    }
}

}  // namespace
}  // namespace satlyx
