/*
 * Feeds PES packets to the audio input of StreamPipeline and inspects the chunks it queues: where
 * payloads are cut, which PTS and stream id each chunk carries, how broken or excess input is
 * dropped, and when a PTS step counts as a discontinuity. A packet is queued only once the next
 * accepted packet is complete, because the distance between their PTS gives its duration; this is
 * why inputs end with an extra packet that never shows up in the queue. The suites share one
 * fixture and build their bytes with the helpers in the test namespace.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "capture/pipeline/stream_pipeline.h"
#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

using test::Append;
using test::Bytes;

// Base PTS, high enough for a step back of 20000 ticks to stay positive.
constexpr int64_t kP = 500000;

class AudioInputTest : public ::testing::Test {
   protected:
    StreamPipeline pipeline{nullptr, QuietPipelineHooks()};

    // A call may end anywhere within a packet; the pipeline keeps the unfinished rest for the next
    // call.
    void Push(const Bytes& bytes) { pipeline.PushAudio(bytes.data(), bytes.size()); }
    std::vector<Bytes> Queued() const { return test::Packets(pipeline.AudioQueue()); }
};

struct ChunkCase {
    const char* name;
    size_t payload;
    int64_t duration;  // distance to the next packet's PTS
    std::vector<size_t> chunks;
    std::vector<int64_t> offsets;  // chunk PTS minus the packet's PTS
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioChunkTest : public AudioInputTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(AudioChunkTest, PayloadIsCutIntoWholeFrames)
{
    const ChunkCase& c = GetParam();
    const Bytes payload = test::Filler(c.payload, 3);
    Bytes stream = test::Pes(0xC0, kP, payload);
    // This packet supplies the duration of the first one; its own payload shows up only in the
    // input fill checked at the end.
    Append(stream, test::Pes(0xC0, kP + c.duration, test::Filler(576)));
    Push(stream);

    const auto packets = Queued();
    ASSERT_EQ(packets.size(), c.chunks.size());
    size_t offset = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        // Each chunk must be a complete packet of its own, with its own PTS and its slice of the
        // payload.
        const Bytes expected =
            test::Queued(0xC0, kP + c.offsets[i], {payload.data() + offset, c.chunks[i]});
        EXPECT_EQ(packets[i], expected) << "chunk " << i;
        offset += c.chunks[i];
    }
    // The 14 bytes are the PES header: 9 fixed bytes and 5 for the PTS.
    EXPECT_EQ(pipeline.AudioInputFill(), 14u + 576u) << "the next packet waits for its successor";
}

// A chunk holds at most 2020 bytes. 2304 bytes are 4 * 576, so the first chunk takes three frames,
// 1728 bytes, and the next starts at 8640 * 1728 / 2304 = 6480 ticks. 2171 is 13 * 167, and twelve
// of those make 2004. 4480 bytes are cut into full chunks without regard to frames; the exact
// share there is 8960 * 2020 / 4480 = 4040, so the expected 4039 pins the pipeline's rounding to
// the tick.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioChunkTest,
    ::testing::Values(ChunkCase{"FourLayerTwoFrames", 2304, 8640, {1728, 576}, {0, 6480}},
                      ChunkCase{"OddPayloadFitsOneChunk", 1000, 3000, {1000}, {0}},
                      ChunkCase{"DefaultChunks", 4480, 8960, {2020, 2020, 440}, {0, 4039, 8080}},
                      ChunkCase{"DolbyFrames", 3584, 5760, {1792, 1792}, {0, 2880}},
                      ChunkCase{"SmallFrames", 2171, 1000, {2004, 167}, {0, 923}},
                      // 16128 is a multiple of both 576 and 1792: the later frame size wins.
                      ChunkCase{"LastMatchingFrameWins",
                                16128,
                                9000,
                                std::vector<size_t>(9, 1792),
                                {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}}),
    [](const auto& param) { return std::string(param.param.name); });

struct FrameCase {
    const char* name;
    test::Bytes frames;   // one packet's payload
    size_t frameLength;   // bytes
    double frameTicks;    // 90 kHz ticks per frame
    std::vector<size_t> chunks;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioFrameChunkTest : public AudioInputTest,
                            public ::testing::WithParamInterface<FrameCase> {};

// Chunks end where frames end, hold as many whole frames as fit in 2020 bytes, and carry the
// PTS of their first frame; only a frame longer than a chunk is cut.
TEST_P(AudioFrameChunkTest, ChunksHoldWholeFramesAtEveryBitrate)
{
    const FrameCase& c = GetParam();
    const size_t frames = c.frames.size() / c.frameLength;
    const auto duration = static_cast<int64_t>(c.frameTicks * static_cast<double>(frames));
    Bytes stream = test::Pes(0xC0, kP, c.frames);
    Append(stream, test::Pes(0xC0, kP + duration, c.frames));
    Push(stream);

    const auto packets = Queued();
    ASSERT_EQ(packets.size(), c.chunks.size());
    size_t offset = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        // The PTS reported by the pipeline goes into the expected bytes, so this comparison covers
        // the packet's form and payload and that it carries the reported PTS. Whether that PTS is
        // right is judged below, with a tolerance of one tick.
        const Bytes expected = test::Queued(0xC0, static_cast<int64_t>(pipeline.AudioPts(i)),
                                            {c.frames.data() + offset, c.chunks[i]});
        EXPECT_EQ(packets[i], expected);
        // The integer division is intended: it counts the whole frames before the chunk, and the
        // remainder adds the share of a cut frame. In Dolby640 chunk 1 starts at byte 2020, which
        // gives 2020 / 2560 * 2880 = 2272.5 ticks, and chunk 2 at byte 2560, exactly one frame.
        const double firstFrame = static_cast<double>(offset / c.frameLength);
        const double frameStart = static_cast<double>(offset % c.frameLength);
        EXPECT_NEAR(pipeline.AudioPts(i) - kP,
                    (firstFrame + frameStart / static_cast<double>(c.frameLength)) * c.frameTicks,
                    1.0);
        offset += c.chunks[i];
    }
    // The chunks together must make up the whole payload, so no byte may get lost at a cut.
    EXPECT_EQ(offset, c.frames.size());
}

// The payload length cannot tell these cases apart: four frames at 192, six at 128 and three at
// 256 kbit/s all make 2304 bytes, yet the first cut falls after 1728, 1920 and 1536. The frame
// size therefore has to come from the frames themselves. A Layer II frame lasts 24 ms, 2160 ticks,
// and a Dolby frame 32 ms, 2880 ticks.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioFrameChunkTest,
    ::testing::Values(
        // 192 kbit/s and 448 kbit/s cut as before: three and one frames per chunk.
        FrameCase{"LayerTwo192", test::LayerTwoFrames(4, 192), 576, 2160, {1728, 576}},
        FrameCase{"LayerTwo128", test::LayerTwoFrames(6, 128), 384, 2160, {1920, 384}},
        FrameCase{"LayerTwo256", test::LayerTwoFrames(3, 256), 768, 2160, {1536, 768}},
        FrameCase{"LayerTwo256SixFrames", test::LayerTwoFrames(6, 256), 768, 2160,
                  {1536, 1536, 1536}},
        FrameCase{"LayerTwo384", test::LayerTwoFrames(5, 384), 1152, 2160,
                  {1152, 1152, 1152, 1152, 1152}},
        FrameCase{"Dolby384", test::DolbyFrames(3, 384), 1536, 2880, {1536, 1536, 1536}},
        FrameCase{"Dolby448", test::DolbyFrames(2, 448), 1792, 2880, {1792, 1792}},
        // 2560-byte frames do not fit a chunk: each is cut once, the next starts a chunk.
        FrameCase{"Dolby640", test::DolbyFrames(2, 640), 2560, 2880, {2020, 540, 2020, 540}}),
    [](const auto& param) { return std::string(param.param.name); });

struct StreamIdCase {
    const char* name;
    std::vector<uint8_t> ids;     // source ids of consecutive packets
    std::vector<uint8_t> queued;  // ids of the queued chunks (one per packet, last one excluded)
};

void PrintTo(const StreamIdCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioStreamIdTest : public AudioInputTest,
                          public ::testing::WithParamInterface<StreamIdCase> {};

TEST_P(AudioStreamIdTest, OnlyTheFirstAcceptedStreamIsKept)
{
    const StreamIdCase& c = GetParam();
    Bytes stream;
    int64_t pts = kP;
    for (const uint8_t id : c.ids) {
        Bytes payload = test::Filler(100);
        // 0xBD is a private stream in MPEG and not limited to audio, so these payloads open with
        // the AC-3 sync word 0x0B 0x77.
        if (id == 0xBD) payload[0] = 0x0B, payload[1] = 0x77;
        Append(stream, test::Pes(id, pts, payload));
        pts += 2160;
    }
    Push(stream);
    std::vector<uint8_t> queued;
    // Byte 3 is the stream id, right after the start code prefix 00 00 01.
    for (const auto& packet : Queued()) queued.push_back(packet[3]);
    EXPECT_EQ(queued, c.queued);
}

// The first accepted packet settles which kind is kept. Of BD, C0, BD, C1, BD three packets count
// and the last of them waits, so two are queued. C3, C0 and DF belong to the same kind and are all
// queued as C0. 0xBC is kept when it is the first accepted id but dropped after an MPEG packet.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioStreamIdTest,
    ::testing::Values(
        StreamIdCase{"MpegIdsAreNormalised", {0xC3, 0xC0, 0xDF, 0xC0}, {0xC0, 0xC0, 0xC0}},
        StreamIdCase{"DolbyFirstRejectsMpeg", {0xBD, 0xC0, 0xBD, 0xC1, 0xBD}, {0xBD, 0xBD}},
        StreamIdCase{"MpegFirstRejectsDolby", {0xC0, 0xBD, 0xC0, 0xBC, 0xC0}, {0xC0, 0xC0}},
        StreamIdCase{"OtherIdsAreIgnored", {0xE0, 0xBC, 0xBF, 0xBC, 0xBC}, {0xBC, 0xBC}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(AudioInputTest, LastPacketWaitsForTheNextAcceptedOne)
{
    Push(test::Pes(0xC0, kP, test::Filler(576)));
    EXPECT_TRUE(pipeline.AudioQueue().Empty());
    Push(test::Pes(0xBD, kP + 1000, test::Filler(300)));
    EXPECT_TRUE(pipeline.AudioQueue().Empty()) << "a rejected packet gives no duration";
    const Bytes next = test::Pes(0xC0, kP + 2160, test::Filler(576));
    // Withholding the last byte shows that the header with its PTS is not enough to release the
    // waiting packet.
    Push({next.begin(), next.end() - 1});
    EXPECT_TRUE(pipeline.AudioQueue().Empty()) << "the next packet is not complete";
    Push({next.end() - 1, next.end()});
    ASSERT_EQ(pipeline.AudioQueueSize(), 1u);
    EXPECT_EQ(pipeline.AudioPts(0), kP);
}

TEST_F(AudioInputTest, PacketWithoutPtsIsDropped)
{
    Bytes stream = test::Pes(0xC0, kP, test::Filler(576));
    Append(stream, test::Pes(0xC0, test::kNoPts, test::Filler(576)));
    Append(stream, test::Pes(0xC0, kP + 4320, test::Filler(576)));
    Append(stream, test::Pes(0xC0, kP + 6480, test::Filler(576)));
    Push(stream);
    // Of the four packets one is dropped and the last one waits, which leaves two.
    ASSERT_EQ(pipeline.AudioQueueSize(), 2u);
    EXPECT_EQ(pipeline.AudioPts(0), kP);
    EXPECT_EQ(pipeline.AudioPts(1), kP + 4320);
}

TEST_F(AudioInputTest, MalformedPacketsAreSkippedSafely)
{
    // The false header that follows declares 0xFFF0 = 65520 bytes, far more than this test pushes,
    // so waiting for them would leave the queue empty. Its 0x13 also lacks the leading bits 10
    // that an MPEG-2 PES header has in that place.
    Bytes stream = test::Filler(33);
    // A false start code in garbage declaring a long packet must not hold up what follows.
    Append(stream, Bytes{0x00, 0x00, 0x01, 0xC0, 0xFF, 0xF0, 0x13, 0x00});
    // Header data length beyond the packet: no payload, nothing queued for it.
    Bytes tooLongHeader = test::Pes(0xC0, kP, test::Filler(10));
    // Byte 8 is the header data length. The packet has 24 bytes in all, 14 of header and 10 of
    // payload, so 200 points far past its end.
    tooLongHeader[8] = 200;
    Append(stream, tooLongHeader);
    Append(stream, test::Pes(0xC0, kP + 2160, test::Filler(576)));
    Append(stream, test::Pes(0xC0, kP + 4320, test::Filler(576)));
    Push(stream);
    // Neither the false nor the damaged packet leaves a chunk, and the packet at kP + 4320 is
    // still waiting for a successor.
    ASSERT_EQ(pipeline.AudioQueueSize(), 1u);
    EXPECT_EQ(pipeline.AudioPts(0), kP + 2160);
}

TEST_F(AudioInputTest, OverflowingInputStartsAfresh)
{
    // A complete packet whose successor never comes holds everything behind it.
    Bytes open = {0x00, 0x00, 0x01, 0xC0, 0xFF, 0xFF, 0x80, 0x80, 0x05};
    Append(open, test::PtsField(kP));
    // The declared length of 0xFFFF makes a packet of 65535 + 6 = 65541 bytes, so it becomes
    // complete during the second push of filler and then waits.
    Push(open);
    for (int i = 0; i < 4; ++i) Push(test::Filler(60000));
    // Nothing is discarded up to here: 240014 bytes are below the limit of 262144, while 30000
    // more would make 270014.
    EXPECT_EQ(pipeline.AudioInputFill(), open.size() + 240000);
    EXPECT_TRUE(pipeline.AudioQueue().Empty());

    Push(test::Filler(30000));  // would exceed 256 KiB: the old content goes
    // The bound is strict: the old content must be gone, and part of the new filler as well.
    EXPECT_LT(pipeline.AudioInputFill(), 30000u);
    Push(test::Pes(0xC0, 2 * kP, test::Filler(576)));
    Push(test::Pes(0xC0, 2 * kP + 2160, test::Filler(576)));
    // The input has to work as before after the overflow, with the first new packet released by
    // the second.
    ASSERT_EQ(pipeline.AudioQueueSize(), 1u);
    EXPECT_EQ(pipeline.AudioPts(0), 2 * kP);
}

struct AudioPacket {
    size_t payload;  // bytes
    int64_t step;    // PTS distance to the next packet
};

struct AudioJumpCase {
    const char* name;
    std::vector<AudioPacket> packets;  // a final packet follows so that the last one is cut
    // Sync is forced just before the packet with this index: 0 means from the start, and an index
    // past the last packet means never.
    size_t syncAfter;                  // packets pushed before the pipeline is in sync
    bool expectDiscontinuity;
};

void PrintTo(const AudioJumpCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioJumpTest : public AudioInputTest, public ::testing::WithParamInterface<AudioJumpCase> {};

TEST_P(AudioJumpTest, FlagsOnlyStepsTheAudioItselfCannotExplain)
{
    const AudioJumpCase& c = GetParam();
    std::vector<Bytes> packets;
    int64_t pts = kP;
    for (const auto& packet : c.packets) {
        packets.push_back(test::Pes(0xC0, pts, test::Filler(packet.payload)));
        pts += packet.step;
    }
    packets.push_back(test::Pes(0xC0, pts, test::Filler(576)));
    for (size_t i = 0; i < packets.size(); ++i) {
        // Chunks queued while waiting are cleared just before sync is forced, so the check at the
        // end sees only chunks cut afterwards.
        if (i == c.syncAfter) {
            pipeline.AudioQueue().Clear();  // the sync point is made up, not searched
            test::ForceSync(pipeline, 1);
        }
        Push(packets[i]);
    }
    // Without this check a case that expects no discontinuity would also pass if nothing had been
    // cut at all.
    EXPECT_EQ(pipeline.AudioQueue().Empty(), false);
    EXPECT_EQ(pipeline.discontinuity(), c.expectDiscontinuity);
}

constexpr size_t kLayerTwoFrame = 576;  // bytes of 24 ms, 2160 ticks
constexpr size_t kFourFrames = 4 * kLayerTwoFrame;
constexpr int64_t kFourFramesStep = 8640;
// Larger than the number of packets in any case, so the push loop does not reach it.
constexpr size_t kWaiting = 1000;  // never in sync

// The limit of 120 ms, 10800 ticks, applies to what is left of a step after the packet's own
// audio: 8640 + 10800 passes, and one tick more is a jump. Six Layer II frames last 12960 ticks,
// so comparing the bare step with the limit would flag regular audio. In the last case the jump
// lies between the second and third packets, both pushed before sync is forced ahead of the
// fourth, so only regular steps follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioJumpTest,
    ::testing::Values(
        AudioJumpCase{"FourFramePackets",
                      std::vector<AudioPacket>(4, {kFourFrames, kFourFramesStep}), 0, false},
        // 144 ms and 128 ms packets are longer than the 120 ms limit, yet regular.
        AudioJumpCase{"SixLayerTwoFramesPerPacket",
                      std::vector<AudioPacket>(4, {6 * kLayerTwoFrame, 12960}), 0, false},
        AudioJumpCase{"FourDolbyFramesPerPacket", std::vector<AudioPacket>(4, {4 * 1792, 11520}), 0,
                      false},
        AudioJumpCase{"PacketsOfChangingLength",
                      {{kLayerTwoFrame, 2160},
                       {6 * kLayerTwoFrame, 12960},
                       {2 * kLayerTwoFrame, 4320},
                       {6 * kLayerTwoFrame, 12960}},
                      0,
                      false},
        AudioJumpCase{"JustWithinTheLimit",
                      {{kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep + 10800}},
                      0,
                      false},
        // A one-frame packet and a 72 ms gap: within the limit, and so are the steps after it.
        AudioJumpCase{"SmallGapBehindAShortPacket",
                      {{kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep},
                       {kLayerTwoFrame, 2160 + 6480},
                       {kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep}},
                      0,
                      false},
        AudioJumpCase{"JumpForward",
                      {{kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep + 10801}},
                      0,
                      true},
        AudioJumpCase{
            "JumpBack",
            {{kFourFrames, kFourFramesStep}, {kFourFrames, kFourFramesStep}, {kFourFrames, -20000}},
            0,
            true},
        AudioJumpCase{"JumpWhileWaiting",
                      {{kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep + 90000}},
                      kWaiting,
                      false},
        // The rate seen across the jump is not the audio's: the regular steps after it, now in
        // sync, are no jump.
        AudioJumpCase{"RegularStepsAfterAJumpWhileWaiting",
                      {{kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep + 90000},
                       {kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep},
                       {kFourFrames, kFourFramesStep}},
                      3,
                      false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace satlyx::capture
