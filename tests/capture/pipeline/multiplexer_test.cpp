/*
 * Checks how queued audio and video packets become 2048-byte program stream packs: their layout,
 * padding, timestamps, interleaving and clock. The smaller tests force a sync point and then
 * either write single packets or run one multiplex step; the round trips push whole synthetic
 * streams and parse what comes out. A pack stays open until it is full or padded, so tests call
 * PadAndEmitPack before they look at the last one. Draining empties the output queue, so a test
 * that needs both raw bytes and parsed packs drains once and parses that copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"
#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

using test::Append;
using test::Bytes;
using test::ParsedPack;

// The input timestamp handed to ForceSync; expected output times are worked out from their
// distance to it.
constexpr int64_t kSync = 96000;

class MultiplexerTest : public ::testing::Test {
   protected:
    MultiplexerTest() { queue.Allocate(16 << 20, 1); }

    SampleQueue queue{[](std::chrono::milliseconds) {}};
    StreamPipeline pipeline{&queue, QuietPipelineHooks()};

    std::vector<ParsedPack> Output() { return test::ParsePacks(test::Drain(queue)); }
    // What the multiplexer does with an audio head.
    void WriteAudio(const Bytes& packet, double duration, double step)
    {
        // Closing the open pack first makes the chunk begin in a new one, so its layout does not
        // depend on what was written before.
        pipeline.PadAndEmitPack();
        pipeline.WritePesToPacks(packet, true, true, false, duration, step);
    }
};

struct PieceExpectation {
    bool hasPts;
    // Compared only when hasPts is set; otherwise the piece must carry no PTS at all.
    int64_t pts;
    size_t stuffing;
    size_t payload;
};

struct AudioPackCase {
    const char* name;
    uint8_t streamId;
    size_t payload;
    std::vector<PieceExpectation> pieces;  // one per pack
    size_t fillAfter;                      // bytes left in the open pack
};

void PrintTo(const AudioPackCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioPackTest : public MultiplexerTest,
                      public ::testing::WithParamInterface<AudioPackCase> {};

TEST_P(AudioPackTest, ChunkLaysOutAsExpected)
{
    const AudioPackCase& c = GetParam();
    test::ForceSync(pipeline, kSync);
    Bytes payload = test::Filler(c.payload, 9);
    // A Dolby payload has to begin with its sync word; the filler alone would not provide it.
    if (c.streamId == 0xBD) payload[0] = 0x0B, payload[1] = 0x77;
    WriteAudio(test::Queued(c.streamId, kSync + 2000, payload), 2160, 2160);
    // The fill level must be read before the pack is closed, since padding sends the pack out and
    // the level is lost.
    EXPECT_EQ(pipeline.PackFill(), c.fillAfter);
    pipeline.PadAndEmitPack();

    const auto packs = Output();
    ASSERT_EQ(packs.size(), c.pieces.size());
    Bytes joined;
    for (size_t i = 0; i < packs.size(); ++i) {
        ASSERT_EQ(packs[i].pes.size(), 1u) << i;
        const auto& pes = packs[i].pes[0];
        const auto& want = c.pieces[i];
        EXPECT_EQ(pes.streamId, c.streamId);
        EXPECT_EQ(pes.pts, want.hasPts ? want.pts : test::kNoPts) << i;
        EXPECT_EQ(pes.stuffing, want.stuffing) << i;
        // The optional header part holds five bytes of PTS, when there is one, plus the stuffing.
        // For the 2010-byte chunk that is 5 + 10 = 15.
        EXPECT_EQ(pes.headerDataLength, (want.hasPts ? 5u : 0u) + want.stuffing) << i;
        EXPECT_EQ(pes.payload.size(), want.payload) << i;
        if (c.streamId == 0xBD) {
            // Continuation pieces repeat these four bytes as well. They are not part of the
            // payload, so the joined pieces still equal the input.
            EXPECT_EQ(pes.substreamHeader, (Bytes{0x80, 0x02, 0x00, 0x01}));
        }
        Append(joined, pes.payload);
    }
    EXPECT_EQ(joined, payload);
}

// Output PTS = 21600 + (PTS - sync point); the chunk is 2000 ticks after it.
constexpr int64_t kOut = 21600 + 2000;

// A pack has room for 2048 - 14 (pack header) - 14 (PES header with PTS) = 2020 payload bytes. Up
// to 19 unused bytes are taken up by header stuffing, as 2001 bytes show; with 20 free the pack
// stays open at 14 + 14 + 2000 = 2028. Dolby loses four more bytes to its substream header, so its
// first piece holds 2016 and the second starts 2160 * 2016 / 3000 = 1451 ticks later.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioPackTest,
    ::testing::Values(
        AudioPackCase{"FullPackAt2020", 0xC0, 2020, {{true, kOut, 0, 2020}}, 0},
        AudioPackCase{"LeavesRoomAt1728", 0xC0, 1728, {{true, kOut, 0, 1728}}, 1756},
        AudioPackCase{"TenStuffingBytes", 0xC0, 2010, {{true, kOut, 10, 2010}}, 0},
        AudioPackCase{"NineteenStuffingBytes", 0xC0, 2001, {{true, kOut, 19, 2001}}, 0},
        AudioPackCase{"TwentyFreeBytesStayOpen", 0xC0, 2000, {{true, kOut, 0, 2000}}, 2028},
        // The continuation gets its own pack and an interpolated PTS: 2000 + 2160 * 2020/3000.
        AudioPackCase{"ContinuesInNextPack",
                      0xC0,
                      3000,
                      {{true, kOut, 0, 2020}, {true, kOut + 1454, 0, 980}},
                      14 + 14 + 980},
        AudioPackCase{"DolbyPiecesCarrySubstreamHeader",
                      0xBD,
                      3000,
                      {{true, kOut, 0, 2016}, {true, kOut + 1451, 0, 984}},
                      14 + 18 + 984}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MultiplexerTest, ShortPackIsPaddedBeforeTheNextAudioChunk)
{
    test::ForceSync(pipeline, kSync);
    WriteAudio(test::Queued(0xC0, kSync + 2000, test::Filler(1728)), 2160, 2160);
    WriteAudio(test::Queued(0xC0, kSync + 4160, test::Filler(1728)), 2160, 2160);
    const auto packs = Output();
    // Only the first chunk's pack is out; the second chunk still sits in the open pack, which
    // nothing has closed.
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_TRUE(packs[0].hasPadding);
    // The first chunk fills 14 + 14 + 1728 = 1756 bytes, leaving 292; the padding packet's own
    // start code and length take 6 of these.
    EXPECT_EQ(packs[0].paddingLength, 286u);
}

TEST_F(MultiplexerTest, FirstVideoUnitAfterSyncStartsTheTimeLine)
{
    test::ForceSync(pipeline, kSync);
    pipeline.WritePesToPacks(test::Queued(0xE0, kSync, test::Filler(3000)), true, false, true, 3600,
                             3600);
    pipeline.PadAndEmitPack();

    const Bytes raw = test::Drain(queue);
    // One pack goes ahead of the unit, then the 3000 bytes take two more: 2020 in the first and
    // 980 in the second.
    ASSERT_EQ(raw.size(), 3u * 2048);
    // The pack before a unit start holds only the system header and padding.
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 14),
              (Bytes{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3,
                     0x00}));
    const auto packs = test::ParsePacks(raw);
    ASSERT_EQ(packs.size(), 3u);
    EXPECT_TRUE(packs[0].systemHeader);
    EXPECT_TRUE(packs[0].pes.empty());
    // The system header takes 18 bytes and the padding packet's start 6, so 2010 bytes of padding
    // fill the pack.
    EXPECT_EQ(packs[0].paddingLength, 2048u - 14 - 18 - 6);
    // The unit-start picture: PTS 21600 encoded as 21 00 01 A8 C1 right after the PES header.
    EXPECT_EQ(Bytes(raw.begin() + 2048 + 14 + 9, raw.begin() + 2048 + 14 + 14),
              (Bytes{0x21, 0x00, 0x01, 0xA8, 0xC1}));
    ASSERT_EQ(packs[1].pes.size(), 1u);
    EXPECT_EQ(packs[1].pes[0].pts, 21600);
    ASSERT_EQ(packs[2].pes.size(), 1u);
    EXPECT_EQ(packs[2].pes[0].pts, test::kNoPts) << "video pieces are not interpolated";
    // Within the picture the clock reference advances in proportion to the bytes written.
    EXPECT_EQ(packs[1].scr, 0);
    // 2020 of the 3000 bytes were written before this pack, so its clock stands at 2424 of the
    // picture's 3600 ticks.
    EXPECT_EQ(packs[2].scr, 3600 * 2020 / 3000);
    // This value stays on the input time line: the picture's PTS plus its duration, not the output
    // PTS.
    EXPECT_EQ(pipeline.lastOut(), kSync + 3600);
}

TEST_F(MultiplexerTest, AudioWinsATieAndPacketsInterleaveByTime)
{
    test::ForceSync(pipeline, kSync);
    for (int64_t i = 0; i < 4; ++i) {
        pipeline.VideoQueue().Push(test::Queued(0xE0, kSync + 3600 * i, test::Filler(500), i == 0));
    }
    // Audio compared 14400 ticks later: the first audio head meets the first picture exactly.
    for (int64_t i = 0; i < 5; ++i) {
        // With 14400 added, audio compares as 96000, 98160, 100320, 102480 and 104640, against
        // video at 96000, 99600, 103200 and 106800. The tie at 96000 goes to audio, and the merge
        // stops at 102480 because audio then holds only two packets.
        pipeline.AudioQueue().Push(test::Queued(0xC0, kSync - 14400 + 2160 * i, test::Filler(300)));
    }
    pipeline.MultiplexStep();
    pipeline.PadAndEmitPack();

    std::vector<std::pair<uint8_t, int64_t>> order;
    // A pack may carry more than one PES packet, so the order is collected over packs and over the
    // packets within each.
    for (const auto& pack : Output()) {
        for (const auto& pes : pack.pes) order.emplace_back(pes.streamId, pes.pts);
    }
    // Output PTS = 21600 + (PTS - 96000): audio at 7200, 9360 and 11520 (carried 14400 ticks
    // early), video at 21600; the second picture does not start a unit and gets no PTS. The
    // stream that is due keeps two packets as look-ahead: the third picture waits (its stream
    // holds two), and so does the fourth audio chunk, due before it.
    const std::vector<std::pair<uint8_t, int64_t>> expected = {
        {0xC0, 7200}, {0xE0, 21600}, {0xC0, 9360}, {0xE0, test::kNoPts}, {0xC0, 11520}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(pipeline.AudioQueueSize(), 2u);
    EXPECT_EQ(pipeline.VideoQueueSize(), 2u);
}

// Two packets in each queue are only the look-ahead, so the step must leave them alone and not
// even open a pack.
TEST_F(MultiplexerTest, NothingIsWrittenWithFewerThanThreePackets)
{
    test::ForceSync(pipeline, kSync);
    for (int64_t i = 0; i < 2; ++i) {
        pipeline.VideoQueue().Push(test::Queued(0xE0, kSync + 3600 * i, test::Filler(500)));
        pipeline.AudioQueue().Push(test::Queued(0xC0, kSync + 2160 * i, test::Filler(300)));
    }
    pipeline.MultiplexStep();
    EXPECT_EQ(pipeline.PackFill(), 0u);
    EXPECT_TRUE(test::Drain(queue).empty());
}

TEST_F(MultiplexerTest, LostSyncResetsThePipeline)
{
    test::ForceSync(pipeline, kSync);
    for (int64_t i = 0; i < 3; ++i) {
        pipeline.VideoQueue().Push(test::Queued(0xE0, kSync + 3600 * i, test::Filler(500)));
        // Audio lies 900000 ticks, ten seconds at 90 kHz, ahead of video, too far apart to be
        // treated as one programme.
        pipeline.AudioQueue().Push(
            test::Queued(0xC0, kSync + 900000 + 2160 * i, test::Filler(300)));
    }
    pipeline.MultiplexStep();
    EXPECT_TRUE(pipeline.waitingForSync());
    EXPECT_TRUE(pipeline.VideoQueue().Empty());
    EXPECT_TRUE(pipeline.AudioQueue().Empty());
    // The pipeline is waiting for a new sync point here, and the count stays at one until then.
    EXPECT_EQ(pipeline.resyncCount(), 1u);
}

TEST_F(MultiplexerTest, WithoutOutputQueuePacksAreDropped)
{
    StreamPipeline quiet(nullptr, QuietPipelineHooks());
    test::ForceSync(quiet, kSync);
    // 5000 bytes need more than one pack, so full packs have to be dropped on the way as well as
    // the last, padded one.
    quiet.WritePesToPacks(test::Queued(0xC0, kSync, test::Filler(5000)), true, true, false, 100,
                          100);
    quiet.PadAndEmitPack();
    EXPECT_EQ(quiet.PackFill(), 0u);
}

// A broadcast-like stream: units of 12 pictures, audio packets of four 576-byte frames.
struct SyntheticStream {
    std::vector<Bytes> videoRounds;  // one unit (with its PES header) per round
    std::vector<Bytes> audioRounds;  // the audio packets of the same 480 ms
    Bytes videoBytes;                // everything pushed as video
    Bytes audioPayload;              // all audio payload bytes in order
};

// Both streams advance 43200 ticks a round: 12 pictures of 3600, and 5 audio packets of 8640, each
// being four frames of 2160. Their distance therefore stays constant. From round jumpAt on, the
// same jump is added to both; a negative jumpAt means no jump.
SyntheticStream MakeStream(int rounds, int64_t videoStart, int64_t audioStart, int jumpAt = -1,
                           int64_t jump = 0)
{
    SyntheticStream s;
    for (int r = 0; r < rounds; ++r) {
        const int64_t shift = jumpAt >= 0 && r >= jumpAt ? jump : 0;
        Bytes video = test::VideoPesHeader(videoStart + shift + 43200 * r);
        std::vector<size_t> pictures(12, 2500);
        pictures[0] = 70000;  // an intra picture larger than one packet
        Append(video, test::VideoUnit(pictures, static_cast<uint8_t>(r)));
        Append(s.videoBytes, video);
        s.videoRounds.push_back(std::move(video));
        Bytes audio;
        for (int k = 0; k < 5; ++k) {
            // A different seed for each packet lets the comparison notice one that is lost,
            // repeated or out of order.
            const Bytes payload = test::Filler(2304, static_cast<uint8_t>(r * 5 + k));
            Append(audio, test::Pes(0xC0, audioStart + shift + 43200 * r + 8640 * k, payload));
            Append(s.audioPayload, payload);
        }
        s.audioRounds.push_back(std::move(audio));
    }
    return s;
}

// The needle must occur as one unbroken run, so a gap or a changed byte fails, while a missing
// start or end does not. An empty needle would be found in any non-empty haystack, so callers
// check the size as well.
bool Contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

struct RunResult {
    std::vector<ParsedPack> packs;
    uint64_t resyncs;
};

// Video and audio of the same 480 ms go in together before each step, as they would arrive live.
// The last packets remain queued as look-ahead, so the output ends a little before the input does.
void Feed(StreamPipeline& pipeline, const SyntheticStream& s)
{
    for (size_t r = 0; r < s.videoRounds.size(); ++r) {
        pipeline.PushVideo(s.videoRounds[r].data(), s.videoRounds[r].size());
        pipeline.PushAudio(s.audioRounds[r].data(), s.audioRounds[r].size());
        pipeline.MultiplexStep();
    }
    pipeline.PadAndEmitPack();
}

Bytes QueuedOutput(const SyntheticStream& s)
{
    SampleQueue out([](std::chrono::milliseconds) {});
    // Nothing reads this queue until the run is over, so it has to hold the whole output.
    out.Allocate(64 << 20, 1);
    StreamPipeline pipeline(&out, QuietPipelineHooks());
    Feed(pipeline, s);
    return test::Drain(out);
}

RunResult RunStream(const SyntheticStream& s)
{
    SampleQueue out([](std::chrono::milliseconds) {});
    out.Allocate(64 << 20, 1);
    StreamPipeline pipeline(&out, QuietPipelineHooks());
    Feed(pipeline, s);
    return {test::ParsePacks(test::Drain(out)), pipeline.resyncCount()};
}

// Offers the room behind what it holds for the next pack, as a file writer's buffer does: any
// other write lands in that room and overwrites what was built there.
class InPlaceOutput final : public PipelineOutput {
   public:
    void Write(const uint8_t* data, size_t n) override
    {
        // The address tells whether the pack was built in the offered room. Any other write spoils
        // that room with 0xEE, so a pipeline that relied on its contents afterwards would produce
        // visibly wrong packs.
        if (data == room_.data()) {
            ++packsInPlace;
        } else {
            room_.fill(0xEE);
        }
        Append(bytes, {data, n});
    }
    // The same room can be offered every time because Write copies the bytes out before it
    // returns.
    uint8_t* PackSpace() override { return room_.data(); }

    Bytes bytes;
    size_t packsInPlace = 0;

   private:
    std::array<uint8_t, kPackSize> room_{};
};

TEST(MultiplexerOutput, PacksBuiltInTheOutputsPlaceAreTheQueuedOnes)
{
    constexpr int64_t kVideo = 1800000;
    const struct {
        const char* name;
        SyntheticStream stream;
    } cases[] = {
        {"steady", MakeStream(12, kVideo, kVideo + 1000)},
        {"resynchronised", MakeStream(16, kVideo, kVideo + 1000, 8, 90000 * 100)},
    };
    for (const auto& c : cases) {
        InPlaceOutput output;
        StreamPipeline pipeline(output, QuietPipelineHooks());
        Feed(pipeline, c.stream);
        EXPECT_EQ(output.bytes, QueuedOutput(c.stream)) << c.name;
        // Every pack must have been built in place; one built elsewhere and then copied would give
        // the same bytes but a lower count.
        EXPECT_EQ(output.packsInPlace, output.bytes.size() / kPackSize) << c.name;
    }
}

TEST(MultiplexerOutput, OtherOutputLeavesAnOpenPackIntact)
{
    InPlaceOutput output;
    StreamPipeline pipeline(output, QuietPipelineHooks());
    test::ForceSync(pipeline, kSync);
    const Bytes chunk = test::Filler(1728);
    // 1728 bytes leave the pack open, with its contents not yet written out, when the elementary
    // data arrives.
    pipeline.WritePesToPacks(test::Queued(0xC0, kSync, chunk), true, true, false, 100, 100);
    ASSERT_GT(pipeline.PackFill(), 0u);
    const Bytes elementary = test::Filler(300, 9);
    pipeline.VideoQueue().Push(test::Queued(0xE0, kSync, elementary));
    pipeline.DeliverVideoElementary();
    pipeline.PadAndEmitPack();

    // The elementary bytes come out at once and the open pack follows as a complete one, with its
    // chunk undamaged although the room was overwritten in between.
    ASSERT_EQ(output.bytes.size(), elementary.size() + kPackSize);
    EXPECT_EQ(Bytes(output.bytes.begin(), output.bytes.begin() + 300), elementary);
    const auto packs = test::ParsePacks(Bytes(output.bytes.begin() + 300, output.bytes.end()));
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(test::StreamPayload(packs, 0xC0), chunk);
}

TEST(MultiplexerRoundTrip, StreamComesBackInOrderAndInTime)
{
    constexpr int64_t kVideo = 1800000;
    const SyntheticStream s = MakeStream(12, kVideo, kVideo + 1000);
    const RunResult run = RunStream(s);
    ASSERT_GT(run.packs.size(), 100u);
    // Finding the first sync point counts as one resync, so an undisturbed stream ends at one and
    // not at zero.
    EXPECT_EQ(run.resyncs, 1u);

    int64_t lastScr = -1;
    int64_t firstVideoPts = test::kNoPts;
    int64_t firstAudioPts = test::kNoPts;
    for (const auto& pack : run.packs) {
        EXPECT_GE(pack.scr, lastScr) << "the clock reference never goes back";
        lastScr = pack.scr;
        for (const auto& pes : pack.pes) {
            // The value stays negative until a packet with a PTS turns up, so the first real
            // timestamp is kept and later ones are ignored.
            if (pes.streamId == 0xE0 && firstVideoPts < 0) firstVideoPts = pes.pts;
            if (pes.streamId == 0xC0 && firstAudioPts < 0) firstAudioPts = pes.pts;
        }
    }
    EXPECT_EQ(firstVideoPts, 21600);
    EXPECT_EQ(firstAudioPts, 21600 + 1000) << "audio keeps its distance to video";

    const Bytes video = test::StreamPayload(run.packs, 0xE0);
    const Bytes audio = test::StreamPayload(run.packs, 0xC0);
    ASSERT_GE(video.size(), 4u);
    // Output has to begin with a sequence header, since a decoder cannot start in the middle of a
    // unit.
    EXPECT_EQ(Bytes(video.begin(), video.begin() + 4), (Bytes{0x00, 0x00, 0x01, 0xB3}));
    // Some data is lost at the start while sync is sought and some stays queued at the end, so the
    // size is only held to three quarters of the input.
    EXPECT_GT(video.size(), s.videoBytes.size() * 3 / 4);
    EXPECT_TRUE(Contains(s.videoBytes, video)) << "video passes unchanged and without gaps";
    EXPECT_GT(audio.size(), s.audioPayload.size() * 3 / 4);
    EXPECT_TRUE(Contains(s.audioPayload, audio)) << "audio passes unchanged and without gaps";
}

TEST(MultiplexerRoundTrip, TimestampJumpResynchronisesWithoutAClockJump)
{
    constexpr int64_t kVideo = 1800000;
    const SyntheticStream s = MakeStream(16, kVideo, kVideo + 1000, 8, 90000 * 100);
    const RunResult run = RunStream(s);
    EXPECT_EQ(run.resyncs, 2u);
    int64_t lastScr = -1;
    int64_t maxStep = 0;
    for (const auto& pack : run.packs) {
        EXPECT_GE(pack.scr, lastScr);
        // The first pack has no predecessor, so it is left out of the step measurement.
        if (lastScr >= 0) maxStep = std::max(maxStep, pack.scr - lastScr);
        lastScr = pack.scr;
    }
    // The input leaps 9000000 ticks, yet no two neighbouring packs may be a full second apart on
    // the output clock.
    EXPECT_LT(maxStep, 90000) << "the output time line continues across the resync";
}

}  // namespace
}  // namespace satlyx::capture
