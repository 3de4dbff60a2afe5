/*
 * Fills a pipeline's audio and video queues by hand, runs the search for a common starting point
 * once, and checks what it decides and which packets it leaves queued. Hooks record the sleeps and
 * debug lines, so no test waits or prints. Two later tests start from a forced sync instead: one
 * checks that a second sync point carries the output time line on, the other calls the loss check
 * with chosen timestamps. Times are in 90 kHz ticks.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "capture/pipeline/stream_pipeline.h"
#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

using test::Bytes;

struct Head {
    uint8_t streamId;
    int64_t pts;
    bool unitStart;
    Bytes payloadStart;  // first payload bytes; filler follows
};

struct SyncCase {
    // Also the test's name within the suite, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::vector<Head> audio;
    std::vector<Head> video;
    bool expectSync;
    double expectBase;
    // Packets still queued after the search. On success the matched pair is among them: the search
    // settles on it without taking it out.
    size_t audioLeft;
    size_t videoLeft;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SyncCase; without it a failure would print the row as raw bytes.
void PrintTo(const SyncCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes PayloadOf(const Head& h)
{
    Bytes payload = h.payloadStart;
    test::Append(payload, test::Filler(200));
    return payload;
}

class SyncSearchTest : public ::testing::TestWithParam<SyncCase> {
   protected:
    std::vector<std::string> lines;
    std::vector<std::chrono::milliseconds> sleeps;
    // Declared after the vectors because members are built in this order and destroyed in reverse:
    // the hooks write to both vectors, which must exist as long as the pipeline can call them.
    StreamPipeline pipeline{nullptr, Hooks()};

    PipelineHooks Hooks()
    {
        PipelineHooks hooks;
        hooks.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
        hooks.debugLine = [this](std::string_view line) { lines.emplace_back(line); };
        return hooks;
    }
    void Queue(PacketQueue& queue, const Head& h)
    {
        if (h.pts < 0) {
            queue.Push(
                test::Pes(h.streamId, test::kNoPts, PayloadOf(h), 0, h.unitStart ? 0x81 : 0x80));
        } else {
            queue.Push(test::Queued(h.streamId, h.pts, PayloadOf(h), h.unitStart));
        }
    }
};

TEST_P(SyncSearchTest, FindsOrDropsHeads)
{
    const SyncCase& c = GetParam();
    for (const auto& h : c.audio) Queue(pipeline.AudioQueue(), h);
    for (const auto& h : c.video) Queue(pipeline.VideoQueue(), h);
    // One call has to get past several useless heads: in VideoNotAUnitStart it drops the picture
    // at 92400 and still syncs on the one at 96000.
    pipeline.SearchSync();

    EXPECT_EQ(!pipeline.waitingForSync(), c.expectSync);
    EXPECT_EQ(pipeline.resyncCount(), c.expectSync ? 1u : 0u);
    EXPECT_EQ(pipeline.AudioQueueSize(), c.audioLeft);
    EXPECT_EQ(pipeline.VideoQueueSize(), c.videoLeft);
    // Seen means that something was queued, even if the search then dropped it:
    // DolbyNotStartingWithSyncWord ends with no audio left and audioSeen still true.
    EXPECT_EQ(pipeline.videoSeen(), !c.video.empty());
    EXPECT_EQ(pipeline.audioSeen(), !c.audio.empty());
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], std::chrono::milliseconds(5));
    if (c.expectSync) {
        // The base is the PTS of the picture's unit start, not of the audio that joins it, and the
        // output clock starts from the same value.
        EXPECT_EQ(pipeline.syncBase(), c.expectBase);
        EXPECT_EQ(pipeline.lastOut(), c.expectBase);
        EXPECT_EQ(pipeline.timeOffset(), 0);
        EXPECT_EQ(lines, std::vector<std::string>{"ReSync !!!\r\n"});
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

const Bytes kAc3 = {0x0B, 0x77};

// The window of 340 ms is 340 * 90 = 30600 ticks: with video at 96000, audio at 126600 still
// syncs, while 126601 costs the video head. Audio at or before the video is dropped instead. The
// wrap rows count modulo 2^32 = 4294967296: audio at 1000 lies 1296 + 1000 = 2296 ticks after
// video at 4294966000, and audio at 4294967000 lies 296 + 1000 = 1296 ticks before video at 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncSearchTest,
    ::testing::Values(
        SyncCase{"AudioJustAfterUnitStart",
                 {{0xC0, 100000, true, {}}},
                 {{0xE0, 96000, true, {}}},
                 true,
                 96000,
                 1,
                 1},
        // The sound may join the picture up to 340 ms after its unit start.
        SyncCase{"AudioJoinsLater",
                 {{0xC0, 110000, true, {}}},
                 {{0xE0, 90000, true, {}}},
                 true,
                 90000,
                 1,
                 1},
        SyncCase{"EdgeOfWindow",
                 {{0xC0, 126600, true, {}}},
                 {{0xE0, 96000, true, {}}},
                 true,
                 96000,
                 1,
                 1},
        // The audio head stays: the next unit start may be the one it joins.
        SyncCase{"AudioTooFarAfter",
                 {{0xC0, 126601, true, {}}},
                 {{0xE0, 96000, true, {}}},
                 false,
                 0,
                 1,
                 0},
        SyncCase{"AudioNotAfterVideo",
                 {{0xC0, 96000, true, {}}, {0xC0, 98000, true, {}}},
                 {{0xE0, 96000, true, {}}},
                 true,
                 96000,
                 1,
                 1},
        SyncCase{"VideoNotAUnitStart",
                 {{0xC0, 100000, true, {}}},
                 {{0xE0, 92400, false, {}}, {0xE0, 96000, true, {}}},
                 true,
                 96000,
                 1,
                 1},
        SyncCase{"HeadsWithoutPts",
                 {{0xC0, test::kNoPts, true, {}}, {0xC0, 100000, true, {}}},
                 {{0xE0, test::kNoPts, true, {}}, {0xE0, 96000, true, {}}},
                 true,
                 96000,
                 1,
                 1},
        SyncCase{"DolbyWithoutSyncWord",
                 {{0xBD, 99000, true, {0x0B, 0x78}}, {0xBD, 100000, true, kAc3}},
                 {{0xE0, 96000, true, {}}},
                 true,
                 96000,
                 1,
                 1},
        SyncCase{"DolbyNotStartingWithSyncWord",
                 {{0xBD, 100000, true, {}}},
                 {{0xE0, 96000, true, {}}},
                 false,
                 0,
                 0,
                 1},
        SyncCase{"NoAudioYet", {}, {{0xE0, 96000, true, {}}}, false, 0, 0, 1},
        SyncCase{"NoVideoYet", {{0xC0, 100000, true, {}}}, {}, false, 0, 1, 0},
        // Across the 32-bit wrap the order is the one on the circle: audio just after the wrap
        // lies after video just before it, and audio just before the wrap lies before video
        // just after it.
        SyncCase{"AudioPastTheWrap",
                 {{0xC0, 1000, true, {}}},
                 {{0xE0, 4294966000, true, {}}},
                 true,
                 4294966000,
                 1,
                 1},
        SyncCase{"VideoPastTheWrap",
                 {{0xC0, 4294967000, true, {}}},
                 {{0xE0, 1000, true, {}}},
                 false,
                 0,
                 0,
                 1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SyncSearch, DolbyPayloadShorterThanFourIsDropped)
{
    StreamPipeline pipeline(nullptr, QuietPipelineHooks());
    // The sync word is right and the PTS fits the window, so the length of three bytes is the only
    // reason left to drop it.
    pipeline.AudioQueue().Push(test::Queued(0xBD, 100000, Bytes{0x0B, 0x77, 0x01}));
    pipeline.VideoQueue().Push(test::Queued(0xE0, 96000, test::Filler(10)));
    pipeline.SearchSync();
    EXPECT_TRUE(pipeline.waitingForSync());
    EXPECT_TRUE(pipeline.AudioQueue().Empty());
}

TEST(SyncSearch, LaterSyncPointsContinueTheOutputTimeLine)
{
    StreamPipeline pipeline(nullptr, QuietPipelineHooks());
    test::ForceSync(pipeline, 96000);
    EXPECT_EQ(pipeline.timeOffset(), 0);
    // Writing moves the output clock 45000 ticks past the sync point.
    pipeline.WritePesToPacks(test::Queued(0xC0, 97000, test::Filler(100)), true, true, false, 2160,
                             45000);
    EXPECT_EQ(pipeline.lastOut(), 96000 + 45000);

    // The reset ends the sync but must keep the output clock and the count of sync points, since
    // the next sync builds on both.
    pipeline.ResetPipeline();
    EXPECT_TRUE(pipeline.waitingForSync());
    test::ForceSync(pipeline, 7000000);
    // The first time line reached 141000 - 96000 = 45000 ticks, so the second one starts there
    // instead of going back to 0.
    EXPECT_EQ(pipeline.timeOffset(), 45000);
    EXPECT_EQ(pipeline.syncBase(), 7000000);
    EXPECT_EQ(pipeline.resyncCount(), 2u);
}

struct LostCase {
    const char* name;
    double v0, v1, a0, a1;
    bool discontinuity;
    bool expectLost;
};

// With the 14400 ticks added, audio at 40600 is 45000 behind video at 100000 and passes, while
// audio at 40000 is 45600 behind and counts as lost. In the output clock row audio and video agree
// (135600 + 14400 = 150000), so only the distance of 50000 from the clock can decide.
TEST(SyncLost, Table)
{
    // lastOut is 100000 after the sync point below; audio is compared 14400 ticks later.
    const LostCase cases[] = {
        {"steady", 100000, 103600, 86000, 88160, false, false},
        {"audio far behind video", 100000, 103600, 40000, 42160, false, true},
        {"audio just within", 100000, 103600, 40600, 42760, false, false},
        {"video far from output clock", 150000, 153600, 135600, 137760, false, true},
        {"jump inside video queue", 100000, 190000, 86000, 88160, false, true},
        {"jump inside audio queue", 100000, 103600, 86000, 140000, false, true},
        {"absent audio is no evidence", 100000, 103600, -1, -1, false, false},
        {"discontinuity", 100000, 103600, 86000, 88160, true, true},
    };
    for (const auto& c : cases) {
        StreamPipeline pipeline(nullptr, QuietPipelineHooks());
        test::ForceSync(pipeline, 100000);
        // This row has the timestamps of the steady row, so only the flag can change the result.
        // The fourth packet comes 95680 ticks after the third instead of 2160.
        if (c.discontinuity) {
            // A jump in the audio input while in sync sets the flag.
            Bytes stream = test::Pes(0xC0, 1000000, test::Filler(576));
            test::Append(stream, test::Pes(0xC0, 1002160, test::Filler(576)));
            test::Append(stream, test::Pes(0xC0, 1004320, test::Filler(576)));
            test::Append(stream, test::Pes(0xC0, 1100000, test::Filler(576)));
            pipeline.PushAudio(stream.data(), stream.size());
            ASSERT_TRUE(pipeline.discontinuity());
        }
        EXPECT_EQ(pipeline.SyncLost(c.v0, c.v1, c.a0, c.a1), c.expectLost) << c.name;
    }
}

}  // namespace
}  // namespace satlyx::capture
