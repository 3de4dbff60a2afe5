// Recorded PES through the capture pipeline (pes2ps) into a program stream, with ffmpeg as the
// outside judge: it must decode without a single error, see one MPEG-2 video and one audio
// stream, the whole length, 2048-byte packs, and audio and video in the source's relation.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "tests/e2e/support/media_judge.h"

namespace satlyx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace e2e;

constexpr size_t kPackSize = 2048;
// A file converter loses nothing: the output lasts as long as the input, within one GOP.
constexpr double kDurationTolerance = 15 / 25.0;  // seconds

fs::path MediaDir() { return e2e::MediaDir(SATLYX_MEDIA_DIR); }

struct Pes2psRun {
    Ran ran;
    int64_t resyncCount = -1;
};

Pes2psRun RunPes2ps(const fs::path& video, const fs::path& audio, const fs::path& out,
                    const std::string& options = "")
{
    Pes2psRun run;
    run.ran = RunCommand(std::string(SATLYX_PES2PS) + " " + options + " " + Quote(video) + " " +
                         Quote(audio) + " " + Quote(out));
    std::smatch match;
    if (std::regex_search(run.ran.output, match, std::regex("resyncCount ([0-9]+)"))) {
        run.resyncCount = std::stoll(match[1]);
    }
    return run;
}


std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


// Offset of the first block that does not begin with a pack header, or -1.
int64_t FirstBlockWithoutPackHeader(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<char, kPackSize> block;
    for (int64_t offset = 0;; offset += kPackSize) {
        in.read(block.data(), block.size());
        if (in.gcount() == 0) return -1;
        if (in.gcount() < 4 || block[0] != 0 || block[1] != 0 || block[2] != 1 ||
            static_cast<uint8_t>(block[3]) != 0xBA) {
            return offset;
        }
    }
}

// Skips unless ffmpeg and the media are there; gives each test its own scratch folder.
class MediaTest : public testing::Test {
   protected:
    void SetUp() override
    {
        if (!HaveFfmpeg()) {
            GTEST_SKIP() << "ffmpeg/ffprobe not installed (scripts/setup installs them)";
        }
        std::ifstream in(MediaDir() / "media.json");
        media_ = json::parse(in, nullptr, false);
        if (media_.is_discarded() || !media_.contains("files")) {
            GTEST_SKIP() << "no media in " << MediaDir()
                         << " (make it with scripts/make-media build/media)";
        }
        scratch_ = MakeScratchFolder("satlyx-e2e");
    }
    void TearDown() override
    {
        if (!scratch_.empty()) fs::remove_all(scratch_);
    }

    const json& File(const std::string& name) const { return media_["files"][name]; }
    fs::path Media(const std::string& name) const { return MediaDir() / name; }

    json media_;
    fs::path scratch_;
};

struct PairCase {
    const char* name;
    const char* video;
    const char* audio;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PairCase& pair, std::ostream* os)
{
    *os << pair.video << " + " << pair.audio;
}

class ProgramStreamJudge : public MediaTest, public testing::WithParamInterface<PairCase> {};

TEST_P(ProgramStreamJudge, DecodesCleanlyWholeAndInSync)
{
    const PairCase& pair = GetParam();
    const fs::path out = scratch_ / "out.mpg";
    const Pes2psRun run = RunPes2ps(Media(pair.video), Media(pair.audio), out);
    ASSERT_EQ(run.ran.exitCode, 0) << run.ran.output;

    EXPECT_EQ(DecodeErrors(out), "");
    EXPECT_EQ(FirstBlockWithoutPackHeader(out), -1);

    const json probe = Probe(out);
    ASSERT_FALSE(probe.is_discarded());
    const json& streams = probe["streams"];
    ASSERT_EQ(streams.size(), 2u) << probe.dump(2);
    const json& video = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
    const json& audio = streams[0]["codec_type"] == "audio" ? streams[0] : streams[1];
    ASSERT_EQ(video["codec_type"], "video");
    ASSERT_EQ(audio["codec_type"], "audio");
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["display_aspect_ratio"], File(pair.video)["display_aspect_ratio"]);
    EXPECT_EQ(audio["codec_name"], File(pair.audio)["codec"]);

    const double inputDuration = File(pair.video)["duration"].get<double>();
    const double outputDuration = std::stod(probe["format"]["duration"].get<std::string>());
    EXPECT_NEAR(outputDuration, inputDuration, kDurationTolerance);

    const int64_t sourceOffset =
        File(pair.audio)["first_pts"].get<int64_t>() - File(pair.video)["first_pts"].get<int64_t>();
    const int64_t outputOffset =
        audio["start_pts"].get<int64_t>() - video["start_pts"].get<int64_t>();
    EXPECT_NEAR(static_cast<double>(outputOffset), static_cast<double>(sourceOffset),
                kSyncTolerance);
}

// How the network cut the streams into reads must not change a single output byte.
TEST_P(ProgramStreamJudge, SameBytesWhateverTheReadSizes)
{
    const PairCase& pair = GetParam();
    const Pes2psRun first =
        RunPes2ps(Media(pair.video), Media(pair.audio), scratch_ / "seed1.mpg", "--seed 1");
    const Pes2psRun second =
        RunPes2ps(Media(pair.video), Media(pair.audio), scratch_ / "seed7.mpg", "--seed 7");
    ASSERT_EQ(first.ran.exitCode, 0) << first.ran.output;
    ASSERT_EQ(second.ran.exitCode, 0) << second.ran.output;
    const std::string bytes = ReadAll(scratch_ / "seed1.mpg");
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == ReadAll(scratch_ / "seed7.mpg"));
}

INSTANTIATE_TEST_SUITE_P(Pairs, ProgramStreamJudge,
                         testing::Values(PairCase{"Mp2With4x3", "video-4x3.pes", "audio-mp2.pes"},
                                         PairCase{"Mp2With16x9", "video-16x9.pes", "audio-mp2.pes"},
                                         PairCase{"Ac3With4x3", "video-4x3.pes", "audio-ac3.pes"}),
                         [](const testing::TestParamInfo<PairCase>& param) {
                             return std::string(param.param.name);
                         });

using ElementaryOutput = MediaTest;

// With one stream wanted, the pin gets the plain elementary stream, decodable on its own.
TEST_F(ElementaryOutput, EachStreamDecodesCleanlyOnItsOwn)
{
    struct Case {
        const char* mode;
        const char* video;
        const char* audio;
        const char* ffmpegFormat;
        const char* codec;
    };
    const Case cases[] = {
        {"video", "video-16x9.pes", "audio-mp2.pes", "mpegvideo", "mpeg2video"},
        {"audio", "video-4x3.pes", "audio-mp2.pes", "mp3", "mp2"},
        {"audio", "video-4x3.pes", "audio-ac3.pes", "ac3", "ac3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.audio);
        const fs::path out = scratch_ / "elementary.bin";
        const Pes2psRun run =
            RunPes2ps(Media(c.video), Media(c.audio), out, std::string("--elementary ") + c.mode);
        ASSERT_EQ(run.ran.exitCode, 0) << run.ran.output;
        EXPECT_EQ(DecodeErrors(out, c.ffmpegFormat), "");
        const Ran probe = RunCommand("ffprobe -v error -f " + std::string(c.ffmpegFormat) +
                                     " -show_entries stream=codec_name -of csv=p=0 " + Quote(out));
        EXPECT_EQ(probe.output.substr(0, probe.output.find_first_of(",\n")), c.codec);
    }
}

using Variants = MediaTest;

// Recordings unlike the main media (1 to 15 Mbit/s, open and closed GOPs, with and without
// B-pictures, Layer II at 128 to 384 kbit/s, Dolby Digital, audio up to half a second off the
// video): nothing is lost, nothing fails to decode, and flash and beep stay as they were.
TEST_F(Variants, WholeCleanAndAlignedAsTheSource)
{
    if (!media_.contains("variants") || media_["variants"].empty()) {
        GTEST_SKIP() << "no variants in " << MediaDir() << " (scripts/make-media build/media)";
    }
    for (const json& variant : media_["variants"]) {
        const std::string name = variant["name"];
        SCOPED_TRACE(name);
        const fs::path out = scratch_ / (name + ".mpg");
        const Pes2psRun run = RunPes2ps(Media(variant["video"]), Media(variant["audio"]), out);
        ASSERT_EQ(run.ran.exitCode, 0) << run.ran.output;
        EXPECT_EQ(run.resyncCount, 1) << run.ran.output;
        EXPECT_EQ(DecodeErrors(out), "");

        const json probe = Probe(out);
        ASSERT_FALSE(probe.is_discarded());
        const double gop = variant["gop"].get<double>() / 25.0;
        // Where the audio starts after the video, the output starts with the audio.
        const double inputDuration = File(variant["video"])["duration"].get<double>() -
                                     std::max(0.0, variant["audio_shift"].get<double>());
        EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), inputDuration,
                    gop);

        const auto source = FlashToBeepOffset(Media(variant["source"]));
        const auto output = FlashToBeepOffset(out);
        ASSERT_TRUE(source.has_value());
        ASSERT_TRUE(output.has_value());
        EXPECT_NEAR(*output, *source, 0.010);
    }
}

using FlashToBeepJudge = MediaTest;

// The judge the alignment tests rest on: the sound of the source moved by about one Layer II
// frame must show by that much, on the source's own clock far from 0 (where ffmpeg prints times
// in steps of 0.1 s) and although the move also changes where the sound starts against the
// picture (decoding one stream alone would count each stream from its own start).
TEST_F(FlashToBeepJudge, SeesTheSoundMovedByOneAudioFrame)
{
    const auto source = FlashToBeepOffset(Media("source.ts"));
    ASSERT_TRUE(source.has_value());
    for (const double shift : {0.0, 0.025, -0.025}) {
        SCOPED_TRACE("sound moved by " + std::to_string(shift) + " s");
        const fs::path moved = scratch_ / "moved.ts";
        const Ran remux = RunCommand(
            "ffmpeg -hide_banner -nostdin -v error -y -copyts -i " + Quote(Media("source.ts")) +
            " -itsoffset " + std::to_string(shift) + " -i " + Quote(Media("source.ts")) +
            " -map 0:v:0 -map 1:a:0 -c copy -f mpegts " + Quote(moved));
        ASSERT_EQ(remux.exitCode, 0) << remux.output;
        const auto offset = FlashToBeepOffset(moved);
        ASSERT_TRUE(offset.has_value());
        EXPECT_NEAR(*offset - *source, shift, 0.003);
    }
}

using LossyLink = MediaTest;

// The recordings taken in as 1316-byte datagrams of which some are lost at random, as over UDP:
// a loss costs only the damaged slices and audio frames, so the pictures go on, no full resync
// is needed, the sound decodes cleanly and stays with the picture.
TEST_F(LossyLink, PicturesGoOnAndSoundStaysWithThem)
{
    struct Case {
        const char* audio;
        const char* loss;
        double cover;  // share of the recording covered by decoded pictures, at least
    };
    const Case cases[] = {{"audio-mp2.pes", "0.5", 0.90},
                          {"audio-mp2.pes", "2", 0.80},
                          {"audio-mp2.pes", "5", 0.60},
                          {"audio-ac3.pes", "5", 0.60}};
    const auto source = FlashToBeepOffset(Media("source.ts"));
    ASSERT_TRUE(source.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.audio) + " at " + c.loss + " % loss");
        const fs::path out = scratch_ / "lossy.mpg";
        const Pes2psRun run = RunPes2ps(Media("video-4x3.pes"), Media(c.audio), out,
                                        std::string("--loss ") + c.loss);
        ASSERT_EQ(run.ran.exitCode, 0) << run.ran.output;
        EXPECT_EQ(run.resyncCount, 1) << run.ran.output;
        const LossJudgement judged =
            JudgeLossyOutput(out, File("video-4x3.pes")["duration"].get<double>(), *source);
        std::cout << "[ FIGURES  ] pes2ps, " << c.audio << ", " << c.loss << " % loss: " << judged
                  << "\n";
        EXPECT_GE(judged.cover, c.cover) << judged;
        EXPECT_EQ(judged.audioErrors, "");
        EXPECT_NEAR(judged.offsetError, 0, 0.010) << judged;
        EXPECT_GE(judged.alignedShare, 2 / 3.0) << judged;
    }
}

using VideoLoss = MediaTest;

// About two seconds of video lost in the middle, as when the receiver drops data: the pipeline
// must notice, find a new sync point, and write nothing ffmpeg cannot decode.
TEST_F(VideoLoss, ResynchronisesAndStillDecodesCleanly)
{
    const fs::path video = Media("video-4x3.pes");
    const fs::path audio = Media("audio-mp2.pes");
    const auto size = static_cast<std::streamoff>(fs::file_size(video));
    constexpr std::streamoff kCut = 1000000;  // about 2 s at 4 Mbit/s
    const std::streamoff cutStart = size / 2 - kCut / 2;

    const fs::path damaged = scratch_ / "video-cut.pes";
    {
        std::ifstream in(video, std::ios::binary);
        std::ofstream out(damaged, std::ios::binary);
        std::string bytes(static_cast<size_t>(size), '\0');
        in.read(bytes.data(), size);
        out.write(bytes.data(), cutStart);
        out.write(bytes.data() + cutStart + kCut, size - cutStart - kCut);
    }

    const Pes2psRun whole = RunPes2ps(video, audio, scratch_ / "whole.mpg");
    const Pes2psRun cut = RunPes2ps(damaged, audio, scratch_ / "cut.mpg");
    ASSERT_EQ(whole.ran.exitCode, 0) << whole.ran.output;
    ASSERT_EQ(cut.ran.exitCode, 0) << cut.ran.output;
    ASSERT_GE(whole.resyncCount, 1) << whole.ran.output;
    EXPECT_GE(cut.resyncCount, whole.resyncCount + 1) << cut.ran.output;
    EXPECT_EQ(DecodeErrors(scratch_ / "cut.mpg"), "");
}

}  // namespace
}  // namespace satlyx
