#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "capture/pipeline/stream_pipeline.h"
#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

using test::Append;
using test::Bytes;

constexpr int64_t kP = 900000;

class VideoInputTest : public ::testing::Test {
   protected:
    StreamPipeline pipeline{nullptr, QuietPipelineHooks()};

    void Push(const Bytes& bytes) { pipeline.PushVideo(bytes.data(), bytes.size()); }
    std::vector<Bytes> Queued() const { return test::Packets(pipeline.VideoQueue()); }
    // Payloads of all queued packets, joined.
    Bytes QueuedPayload() const
    {
        Bytes out;
        for (const auto& packet : Queued()) Append(out, {packet.data() + 14, packet.size() - 14});
        return out;
    }
};

Bytes Stream(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const auto& part : parts) Append(out, part);
    return out;
}

TEST_F(VideoInputTest, FewerThan64BytesConsumeNothing)
{
    const Bytes start = Stream({test::VideoPesHeader(kP), test::VideoUnit({200})});
    const Bytes part(start.begin(), start.begin() + 63);
    Push(part);
    EXPECT_EQ(pipeline.VideoInputFill(), 63u);
    EXPECT_TRUE(pipeline.VideoQueue().Empty());
    EXPECT_EQ(pipeline.currentVideoPts(), kUnknownPts);
}

TEST_F(VideoInputTest, TwelvePictureUnitStepsThePtsPerPicture)
{
    const std::vector<size_t> sizes(12, 1000);
    const Bytes unit = test::VideoUnit(sizes);
    Push(Stream({test::VideoPesHeader(kP), unit, test::UnitTerminator()}));

    const auto packets = Queued();
    ASSERT_EQ(packets.size(), 12u);
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto& p = packets[i];
        const size_t payload = i == 0 ? 1012 : 1000;
        ASSERT_EQ(p.size(), payload + 14) << i;
        const Bytes header(p.begin(), p.begin() + 9);
        EXPECT_EQ(header, (Bytes{0x00, 0x00, 0x01, 0xE0, static_cast<uint8_t>((payload + 8) >> 8),
                                 static_cast<uint8_t>(payload + 8),
                                 static_cast<uint8_t>(i == 0 ? 0x81 : 0x80), 0x80, 0x05}))
            << i;
        EXPECT_EQ(Bytes(p.begin() + 9, p.begin() + 14),
                  test::PtsField(kP + 3600 * static_cast<int64_t>(i)));
    }
    EXPECT_EQ(QueuedPayload(), unit);
    EXPECT_EQ(pipeline.currentVideoPts(), kP + 43200);
    EXPECT_EQ(pipeline.sampleClock(), 0u);
    EXPECT_EQ(pipeline.VideoInputFill(), test::UnitTerminator().size()) << "the next unit waits";
}

TEST_F(VideoInputTest, WholePicturesGoBeforeTheirUnitEnds)
{
    // The picture must not wait for the next sequence header, half a second at a GOP of 12.
    const Bytes unit = test::VideoUnit({1000, 1000, 1000});
    Push(Stream({test::VideoPesHeader(kP), unit}));
    ASSERT_EQ(pipeline.VideoQueueSize(), 2u) << "the third picture waits for what ends it";
    EXPECT_TRUE(pipeline.VideoQueue().Head().UnitStart());
    EXPECT_EQ(pipeline.VideoPts(1), kP + 3600);
    Push(test::UnitTerminator());
    EXPECT_EQ(pipeline.VideoQueueSize(), 3u);
    EXPECT_EQ(QueuedPayload(), unit);
    EXPECT_EQ(pipeline.currentVideoPts(), kP + 3 * 3600);
}

TEST_F(VideoInputTest, LargePictureIsSplitWithProportionalTimestamps)
{
    // Sequence header and first picture together are 131042 bytes: two full packets.
    const Bytes unit = test::VideoUnit({131030, 1000});
    Push(Stream({test::VideoPesHeader(kP), unit, test::UnitTerminator()}));

    ASSERT_EQ(pipeline.VideoQueueSize(), 3u);
    EXPECT_EQ(pipeline.VideoQueue().At(0).Size(), 65521u + 14);
    EXPECT_EQ(pipeline.VideoQueue().At(1).Size(), 65521u + 14);
    EXPECT_EQ(pipeline.VideoPts(0), kP);
    EXPECT_EQ(pipeline.VideoPts(1), kP + 1800);
    EXPECT_EQ(pipeline.VideoPts(2), kP + 3600);
    EXPECT_EQ(pipeline.VideoQueue().At(1).header[6], 0x80);
    EXPECT_EQ(pipeline.sampleClock(), 200000u);
    EXPECT_EQ(QueuedPayload(), unit);
}

TEST_F(VideoInputTest, UnitWithoutPictureStartIsOnePicture)
{
    Bytes unit = test::SequenceHeader();
    Append(unit, test::Filler(5000));
    Push(Stream({test::VideoPesHeader(kP), unit, test::UnitTerminator()}));
    ASSERT_EQ(pipeline.VideoQueueSize(), 1u);
    EXPECT_EQ(QueuedPayload(), unit);
    EXPECT_EQ(pipeline.currentVideoPts(), kP + 3600);
}

TEST_F(VideoInputTest, ImplausibleSequenceHeadersDoNotStartAUnit)
{
    const struct {
        const char* name;
        size_t byte;
        uint8_t value;
    } cases[] = {
        {"constrained parameters", 11, 0x14},
        {"horizontal size 0", 4, 0x00},
        {"vertical size 0", 6, 0x00},
        {"marker bit clear", 10, 0xD8},
    };
    for (const auto& c : cases) {
        StreamPipeline fresh(nullptr, QuietPipelineHooks());
        Bytes bad = test::SequenceHeader();
        bad[c.byte] = c.value;
        if (c.byte == 4) bad[5] &= 0x0F;
        if (c.byte == 6) bad[5] &= 0xF0;
        const Bytes unit = test::VideoUnit({300, 300});
        const Bytes stream = Stream(
            {test::VideoPesHeader(kP), bad, test::Filler(200), unit, test::UnitTerminator()});
        fresh.PushVideo(stream.data(), stream.size());
        const auto packets = test::Packets(fresh.VideoQueue());
        ASSERT_EQ(packets.size(), 2u) << c.name;
        EXPECT_EQ(Bytes(packets[0].begin() + 14, packets[0].begin() + 26), test::SequenceHeader())
            << c.name;
        EXPECT_EQ(fresh.VideoPts(0), kP) << c.name;
    }
}

TEST_F(VideoInputTest, UnitsWithoutKnownPtsAreDropped)
{
    Push(Stream({test::Filler(30), test::VideoUnit({500, 500}), test::UnitTerminator()}));
    EXPECT_TRUE(pipeline.VideoQueue().Empty());
    EXPECT_EQ(pipeline.VideoInputFill(), test::UnitTerminator().size());
}

TEST_F(VideoInputTest, SlicedInputGivesTheSamePacketsAsOnePush)
{
    // Leading garbage makes the first PES header straddle slice boundaries.
    const Bytes stream =
        Stream({test::Filler(101), test::VideoPesHeader(kP), test::VideoUnit({4000, 900, 70000}, 1),
                test::VideoPesHeader(kP + 3 * 3600), test::VideoUnit({1500, 1500}, 2),
                test::VideoUnit({100000}, 3), test::UnitTerminator()});
    StreamPipeline whole(nullptr, QuietPipelineHooks());
    whole.PushVideo(stream.data(), stream.size());
    const auto expected = test::Packets(whole.VideoQueue());
    ASSERT_EQ(expected.size(), 8u);

    for (const size_t slice : {size_t{1}, size_t{7}, size_t{111}, size_t{1316}, size_t{65536}}) {
        StreamPipeline sliced(nullptr, QuietPipelineHooks());
        for (size_t at = 0; at < stream.size(); at += slice) {
            sliced.PushVideo(stream.data() + at, std::min(slice, stream.size() - at));
        }
        EXPECT_EQ(test::Packets(sliced.VideoQueue()), expected) << "slices of " << slice;
        EXPECT_EQ(sliced.currentVideoPts(), whole.currentVideoPts()) << "slices of " << slice;
    }
}

TEST_F(VideoInputTest, OverflowingInputStartsAfresh)
{
    Bytes huge = test::VideoPesHeader(kP);
    Append(huge, test::SequenceHeader());
    Append(huge, test::Filler(StreamPipeline::kVideoInputCapacity - 100));
    Push(huge);
    EXPECT_GT(pipeline.VideoInputFill(), StreamPipeline::kVideoInputCapacity - 100);

    const Bytes next =
        Stream({test::VideoPesHeader(2 * kP), test::VideoUnit({700}), test::UnitTerminator()});
    Push(next);
    ASSERT_EQ(pipeline.VideoQueueSize(), 1u);
    EXPECT_EQ(pipeline.VideoPts(0), 2 * kP);

    // A single push larger than the buffer keeps only its first 8 MiB.
    Bytes oversized(StreamPipeline::kVideoInputCapacity + 5000, 0x55);
    Push(oversized);
    EXPECT_LE(pipeline.VideoInputFill(), StreamPipeline::kVideoInputCapacity);
}

TEST_F(VideoInputTest, QueuedPicturesOutliveTheInputBytesTheyCameFrom)
{
    // Queued pictures are not copied out of the input buffer until its bytes are about to be
    // reused: when the buffer is compacted, and when it overflows and starts afresh.
    const struct {
        const char* name;
        size_t bigPush;
    } cases[] = {
        {"compacted", StreamPipeline::kVideoInputCapacity - 20000},
        {"overflowing", StreamPipeline::kVideoInputCapacity},
    };
    for (const auto& c : cases) {
        StreamPipeline fresh(nullptr, QuietPipelineHooks());
        const Bytes stream = Stream(
            {test::VideoPesHeader(kP), test::VideoUnit({9000, 3000}, 1), test::UnitTerminator()});
        fresh.PushVideo(stream.data(), stream.size());
        const auto before = test::Packets(fresh.VideoQueue());
        ASSERT_EQ(before.size(), 2u) << c.name;

        const Bytes big(c.bigPush, 0x5A);
        fresh.PushVideo(big.data(), big.size());
        EXPECT_EQ(test::Packets(fresh.VideoQueue()), before) << c.name;
    }
}

TEST_F(VideoInputTest, QueuedPicturesMoveDownWithTheInput)
{
    // Behind 2 MiB of consumed bytes, the bytes still in use move to the buffer's start while a
    // unit is half scanned, its first picture and two pictures of the unit before it queued.
    const Bytes filler = test::Filler(2 * 1024 * 1024);
    const Bytes units = Stream({test::VideoPesHeader(kP), test::VideoUnit({9000, 3000}, 1),
                                test::VideoUnit({4000, 6000, 5000}, 2), test::UnitTerminator()});
    const size_t cut = units.size() - 7000;  // inside the second unit
    StreamPipeline whole(nullptr, QuietPipelineHooks());
    whole.PushVideo(units.data(), units.size());
    const auto expected = test::Packets(whole.VideoQueue());
    ASSERT_EQ(expected.size(), 5u);

    Bytes first = filler;
    Append(first, {units.data(), cut});
    Push(first);
    ASSERT_EQ(pipeline.VideoQueueSize(), 3u);
    const uint8_t* const before = pipeline.VideoQueue().Head().payload.data();
    pipeline.PushVideo(units.data() + cut, units.size() - cut);
    EXPECT_LT(pipeline.VideoQueue().Head().payload.data(), before) << "the input moved down";
    EXPECT_EQ(test::Packets(pipeline.VideoQueue()), expected);
    EXPECT_EQ(pipeline.currentVideoPts(), whole.currentVideoPts());
}

TEST_F(VideoInputTest, BytesReceivedIntoTheRoomGiveWhatCopiedBytesGive)
{
    // Blocks received into the room are pushed in slices; moving the input down in between
    // (behind the 2 MiB of filler) leaves the rest of a block where it was received.
    Bytes stream = test::Filler(2 * 1024 * 1024 + 333);
    for (int unit = 0; unit < 6; ++unit) {
        Append(stream, test::VideoPesHeader(kP + 43200 * unit));
        Append(stream, test::VideoUnit({30000, 9000, 3000}, static_cast<uint8_t>(unit)));
    }
    Append(stream, test::UnitTerminator());
    StreamPipeline whole(nullptr, QuietPipelineHooks());
    whole.PushVideo(stream.data(), stream.size());
    const auto expected = test::Packets(whole.VideoQueue());
    ASSERT_EQ(expected.size(), 18u);

    constexpr size_t kBlock = 256 * 1024;
    constexpr size_t kSlice = 7777;
    for (size_t at = 0; at < stream.size(); at += kBlock) {
        const size_t block = std::min(kBlock, stream.size() - at);
        uint8_t* const room = pipeline.VideoInputRoom(kBlock);
        ASSERT_NE(room, nullptr);
        std::copy_n(stream.data() + at, block, room);
        for (size_t k = 0; k < block; k += kSlice) {
            pipeline.PushVideo(room + k, std::min(kSlice, block - k));
        }
    }
    EXPECT_EQ(test::Packets(pipeline.VideoQueue()), expected);
    EXPECT_EQ(pipeline.currentVideoPts(), whole.currentVideoPts());
}

// Units as broadcasts send them: every picture in a PES packet of its own whose PTS is the
// source's presentation time, a few pictures away from the transmission-order clock.
struct LossCase {
    const char* name;
    bool inSync;
    size_t pictures;    // per unit
    size_t lostAt;      // picture of the second unit from which the source time jumps
    int64_t lostTicks;  // how far it jumps, 0 for none
    bool expectDiscontinuity;
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoLossTest : public VideoInputTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(VideoLossTest, SourceTimestampsInsideUnitsRevealLostInput)
{
    const LossCase& c = GetParam();
    if (c.inSync) test::ForceSync(pipeline, 1);
    Bytes stream;
    int64_t clock = kP;
    for (size_t unit = 0; unit < 2; ++unit) {
        for (size_t j = 0; j < c.pictures; ++j) {
            // I P B B P B B ...: a P picture is shown two pictures later, a B one earlier.
            const int64_t reorder = j == 0 ? 0 : j % 3 == 1 ? 2 : -1;
            const int64_t lost = unit == 1 && j >= c.lostAt ? c.lostTicks : 0;
            Append(stream, test::VideoPesHeader(clock + reorder * 3600 + lost));
            if (j == 0) Append(stream, test::SequenceHeader());
            Append(stream, test::Picture(700, static_cast<uint8_t>(j)));
            clock += 3600;
        }
    }
    // Only the damaged unit is complete: it must be noticed before it can be written.
    Append(stream, test::UnitTerminator());
    Push(stream);
    EXPECT_EQ(pipeline.VideoQueueSize(), 2 * c.pictures);
    EXPECT_EQ(pipeline.discontinuity(), c.expectDiscontinuity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoLossTest,
    ::testing::Values(LossCase{"SteadyUnits", true, 12, 0, 0, false},
                      // 2.4 s per unit: the source time is compared picture by picture.
                      LossCase{"LongUnits", true, 60, 0, 0, false},
                      LossCase{"TwoSecondsLostInsideAUnit", true, 12, 5, 180000, true},
                      LossCase{"LostBeforeTheUnitsLastPicture", true, 12, 11, 180000, true},
                      LossCase{"SourceTimeGoesBack", true, 12, 5, -180000, true},
                      LossCase{"ShortGapBelowTheLimit", true, 12, 5, 36000, false},
                      LossCase{"LossWhileWaitingForSync", false, 12, 5, 180000, false}),
    [](const auto& param) { return std::string(param.param.name); });

struct JumpCase {
    const char* name;
    bool inSync;
    std::vector<size_t> firstUnit;
    int64_t secondPts;  // PTS of a PES header that the scan meets after a broken header
    bool expectDiscontinuity;
};

void PrintTo(const JumpCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoJumpTest : public VideoInputTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(VideoJumpTest, DiscontinuityComparesConsecutiveUnits)
{
    const JumpCase& c = GetParam();
    if (c.inSync) test::ForceSync(pipeline, 1);
    Bytes broken = test::SequenceHeader();
    broken[11] |= 0x04;
    const Bytes stream = Stream({test::VideoPesHeader(kP), test::VideoUnit(c.firstUnit), broken,
                                 test::Filler(100), test::VideoPesHeader(c.secondPts),
                                 test::VideoUnit({400, 400}), test::UnitTerminator()});
    Push(stream);
    EXPECT_EQ(pipeline.discontinuity(), c.expectDiscontinuity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoJumpTest,
    ::testing::Values(
        // The second unit's PTS continues the first: no jump, however long the first unit.
        JumpCase{"ContinuousShortUnit", true, std::vector<size_t>(12, 300), kP + 12 * 3600, false},
        JumpCase{"ContinuousLongUnit", true, std::vector<size_t>(30, 300), kP + 30 * 3600, false},
        JumpCase{"JumpForward", true, std::vector<size_t>(12, 300), kP + 10 * 90000, true},
        JumpCase{"JumpBack", true, std::vector<size_t>(12, 300), kP - 90000, true},
        JumpCase{"JumpWhileWaiting", false, std::vector<size_t>(12, 300), kP + 10 * 90000, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace satlyx::capture
