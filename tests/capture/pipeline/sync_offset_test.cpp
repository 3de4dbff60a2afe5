// The sync search over a table of broadcasts: every audio/video offset from -500 to +500 ms,
// audio packets of several frame counts, GOPs of 12 and 15 pictures. Sync must come within two
// GOPs of the first unit start that audio covers, and the output must keep the source's offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>
#include <sstream>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"
#include "tests/capture/pipeline/synthetic_broadcast.h"

namespace satlyx::capture {
namespace {

using test::BroadcastShape;
using test::Bytes;

// Every round is drained, so the ring never holds more than one round's packs; a ring the size of
// the filter's would cost the sanitizer build fresh pages for each of the table's broadcasts.
constexpr uint32_t kOutputCapacity = 2 * 1024 * 1024;
constexpr double kPtsOffset = 21600;

struct AudioKind {
    const char* name;
    bool dolby;
    unsigned kbps;
    size_t frames;
};

constexpr AudioKind kAudioKinds[] = {
    {"3 Layer II frames", false, 192, 3}, {"4 Layer II frames", false, 192, 4},
    {"5 Layer II frames", false, 192, 5}, {"6 Layer II frames", false, 192, 6},
    {"6 Layer II frames at 256 kbit/s", false, 256, 6}, {"Dolby Digital", true, 448, 1},
};

// Distance of v to the nearest multiple of step.
double OffGrid(double v, double step)
{
    const double r = std::fmod(std::fmod(v, step) + step, step);
    return std::min(r, step - r);
}

struct Outcome {
    bool synced = false;
    std::string failure;  // empty when every check held
};

Outcome RunShape(const BroadcastShape& shape)
{
    SampleQueue output([](std::chrono::milliseconds) {});
    EXPECT_TRUE(output.Allocate(kOutputCapacity, 1));
    StreamPipeline pipeline(&output, QuietPipelineHooks());
    const Bytes written = test::RunBroadcast(pipeline, output, test::MakeBroadcast(shape));

    Outcome outcome;
    std::ostringstream why;
    if (pipeline.resyncCount() == 0) {
        outcome.failure = "no sync";
        return outcome;
    }
    outcome.synced = true;
    if (pipeline.resyncCount() != 1) why << "resyncCount " << pipeline.resyncCount() << "; ";

    const double gopTicks = static_cast<double>(shape.gop) * 3600;
    const double videoStart = static_cast<double>(shape.videoPts);
    const double audioStart = videoStart + std::round(shape.offset);
    const double firstCovered =
        videoStart + std::ceil(std::max(0.0, audioStart - videoStart) / gopTicks) * gopTicks;
    if (pipeline.syncBase() > firstCovered + gopTicks) {
        why << "sync at " << pipeline.syncBase() - videoStart << " ticks, first covered unit at "
            << firstCovered - videoStart << "; ";
    }

    // Output PTS = 21600 + (PTS - syncBase) on the first time line: every video PTS must land on
    // a unit start and every audio PTS on a frame start of the source.
    size_t videoPts = 0;
    size_t audioPts = 0;
    for (const auto& pack : test::ParsePacks(written)) {
        for (const auto& pes : pack.pes) {
            if (pes.pts < 0) continue;
            const double source = static_cast<double>(pes.pts) - kPtsOffset + pipeline.syncBase();
            if (pes.streamId == 0xE0) {
                ++videoPts;
                if (OffGrid(source - videoStart, gopTicks) > 0) {
                    why << "video PTS off the unit grid by " << source - videoStart << "; ";
                }
            } else {
                ++audioPts;
                if (OffGrid(source - audioStart, test::FrameTicks(shape)) > 1) {
                    why << "audio PTS off the frame grid at " << source - audioStart << "; ";
                }
            }
        }
    }
    if (videoPts == 0 || audioPts == 0) why << "no timestamps written; ";
    outcome.failure = why.str().substr(0, 300);
    return outcome;
}

// One entry per GOP length and audio kind, so that each runs as a test of its own (the whole
// table takes minutes under the sanitizers).
class SyncForEveryOffset
    : public ::testing::TestWithParam<std::tuple<size_t, AudioKind>> {};

TEST_P(SyncForEveryOffset, ReachedWithinTwoGopsAndTheSourceOffsetIsKept)
{
    const auto& [gop, kind] = GetParam();
    for (int offsetMs = -500; offsetMs <= 500; offsetMs += 4) {
        BroadcastShape shape;
        shape.gop = gop;
        shape.dolby = kind.dolby;
        shape.audioKbps = kind.kbps;
        shape.framesPerPacket = kind.frames;
        shape.offset = offsetMs * 90.0;
        const Outcome outcome = RunShape(shape);
        EXPECT_TRUE(outcome.synced && outcome.failure.empty())
            << "GOP " << gop << ", " << kind.name << ", offset " << offsetMs
            << " ms: " << outcome.failure;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyncForEveryOffset,
    ::testing::Combine(::testing::Values(size_t{12}, size_t{15}), ::testing::ValuesIn(kAudioKinds)),
    [](const ::testing::TestParamInfo<std::tuple<size_t, AudioKind>>& entry) {
        std::string name = "Gop" + std::to_string(std::get<0>(entry.param)) + "_";
        for (const char* c = std::get<1>(entry.param).name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// Broadcasts whose sync point the search has always found come out exactly as they did
// before the search learnt to bridge the others (hashes of the earlier output, which ended where
// the last unit's end had not arrived); the whole pictures of that unit follow now.
TEST(SyncOffsetsThatAlwaysSynced, KeepTheirOutput)
{
    struct Case {
        size_t gop;
        size_t frames;
        int offsetMs;
        size_t earlierSize;
        uint64_t hash;
    };
    const Case cases[] = {
        {12, 4, 20, 311296, 15623452891513717435ull},
        {12, 4, -40, 311296, 3484228259251184197ull},
        {12, 1, 30, 421888, 15956923618295785160ull},
    };
    for (const Case& c : cases) {
        BroadcastShape shape;
        shape.gop = c.gop;
        shape.framesPerPacket = c.frames;
        shape.offset = c.offsetMs * 90.0;
        SampleQueue output([](std::chrono::milliseconds) {});
        ASSERT_TRUE(output.Allocate(kOutputCapacity, 1));
        StreamPipeline pipeline(&output, QuietPipelineHooks());
        const Bytes written = test::RunBroadcast(pipeline, output, test::MakeBroadcast(shape));
        ASSERT_GT(written.size(), c.earlierSize);
        EXPECT_EQ(test::Fnv1a(std::span<const uint8_t>(written.data(), c.earlierSize)), c.hash)
            << "GOP " << c.gop << ", " << c.frames << " frames, " << c.offsetMs << " ms";
    }
}

// Audio that begins 150 ms after the first unit start used to wait for the next unit start (a
// GOP later); the picture now starts at the first and the sound joins it.
TEST(SoundJoiningLater, TheFirstUnitStartIsTheSyncPoint)
{
    BroadcastShape shape;
    shape.gop = 15;
    shape.framesPerPacket = 6;
    shape.offset = 150 * 90.0;
    SampleQueue output([](std::chrono::milliseconds) {});
    ASSERT_TRUE(output.Allocate(kOutputCapacity, 1));
    StreamPipeline pipeline(&output, QuietPipelineHooks());
    const Bytes written = test::RunBroadcast(pipeline, output, test::MakeBroadcast(shape));
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(pipeline.resyncCount(), 1u);
    EXPECT_EQ(pipeline.syncBase(), 900000) << "was 954000, the second unit start";
}

// The steps of a stream's start are reported once each, in the order the stream reaches them.
TEST(StartMilestones, ReportedOnceInOrder)
{
    BroadcastShape shape;
    shape.gop = 12;
    SampleQueue output([](std::chrono::milliseconds) {});
    ASSERT_TRUE(output.Allocate(kOutputCapacity, 1));
    std::vector<std::string> steps;
    PipelineHooks hooks = QuietPipelineHooks();
    hooks.milestone = [&](std::string_view step) { steps.emplace_back(step); };
    StreamPipeline pipeline(&output, std::move(hooks));
    test::RunBroadcast(pipeline, output, test::MakeBroadcast(shape));
    EXPECT_EQ(steps, (std::vector<std::string>{"first sequence header", "first picture queued",
                                               "sync point", "first output"}));
}

// A recording ends: the unit that no sequence header ends and the audio packet that no packet
// follows leave the pipeline too, and the last packets of each stream are written.
TEST(EndOfInput, TheHeldBackTailIsWritten)
{
    BroadcastShape shape;
    shape.offset = 20 * 90.0;
    const auto broadcast = test::MakeBroadcast(shape);
    SampleQueue output([](std::chrono::milliseconds) {});
    ASSERT_TRUE(output.Allocate(kOutputCapacity, 1));
    StreamPipeline pipeline(&output, QuietPipelineHooks());
    Bytes written = test::RunBroadcast(pipeline, output, broadcast);
    pipeline.EndVideoInput();
    pipeline.EndAudioInput();
    pipeline.MultiplexStep();
    pipeline.PadAndEmitPack();
    test::Append(written, test::Drain(output));

    int64_t lastVideo = -1;
    int64_t lastAudio = -1;
    for (const auto& pack : test::ParsePacks(written)) {
        for (const auto& pes : pack.pes) {
            if (pes.pts < 0) continue;
            (pes.streamId == 0xE0 ? lastVideo : lastAudio) = pes.pts;
        }
    }
    int64_t lastUnit = -1;
    int64_t lastPacket = -1;
    for (const auto& item : broadcast) {
        if (item.video && (item.pts - shape.videoPts) % (12 * 3600) == 0) lastUnit = item.pts;
        if (!item.video) lastPacket = item.pts;
    }
    const double toSource = pipeline.syncBase() - kPtsOffset;
    EXPECT_EQ(static_cast<double>(lastVideo) + toSource, static_cast<double>(lastUnit));
    // The last packet's four frames come out as chunks of three and one frames.
    EXPECT_EQ(static_cast<double>(lastAudio) + toSource, static_cast<double>(lastPacket + 3 * 2160));
    EXPECT_EQ(pipeline.VideoQueueSize(), 0u);
    EXPECT_EQ(pipeline.AudioQueueSize(), 0u);
}

}  // namespace
}  // namespace satlyx::capture
