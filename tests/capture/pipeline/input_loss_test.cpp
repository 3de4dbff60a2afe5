// Input with bytes lost in transit (UDP datagrams that never came): only the damaged stretch
// may go. Video goes on at the next slice of the same picture, or at the next picture when the
// loss may have taken a picture's headers; audio keeps every whole frame and its timestamps.

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "capture/pipeline/stream_pipeline.h"
#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

using test::Append;
using test::Bytes;

constexpr int64_t kP = 900000;
constexpr size_t kRows = 6;

// One unit of two pictures, each of six slices, behind a PES header and before the next unit's
// sequence header, with the offsets of its start codes.
struct SlicedUnit {
    Bytes bytes;
    size_t unit = 0;                  // the sequence header
    size_t picture[2] = {};           // picture start codes
    size_t slice[2][kRows + 1] = {};  // slice start codes by row, 1..6
    size_t end = 0;                   // the next unit's sequence header
    size_t pesHeader = 0;             // a source PES header inside picture 2, 0 when none
};

// With headerInPicture2, the source split picture 2 over two PES packets: a PES header without
// a PTS lies between its slices of rows 3 and 4.
SlicedUnit MakeSlicedUnit(bool headerInPicture2 = false, int64_t pts = kP)
{
    SlicedUnit u;
    Append(u.bytes, test::VideoPesHeader(pts));
    u.unit = u.bytes.size();
    Append(u.bytes, test::SequenceHeader());
    for (size_t p = 0; p < 2; ++p) {
        u.picture[p] = u.bytes.size();
        Append(u.bytes, Bytes{0x00, 0x00, 0x01, 0x00, 0x10, 0x21, 0x32, 0x43});
        for (size_t row = 1; row <= kRows; ++row) {
            if (headerInPicture2 && p == 1 && row == 4) {
                u.pesHeader = u.bytes.size();
                Append(u.bytes, Bytes{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x00, 0x00});
            }
            u.slice[p][row] = u.bytes.size();
            Append(u.bytes, Bytes{0x00, 0x00, 0x01, static_cast<uint8_t>(row)});
            Append(u.bytes, test::Filler(96, static_cast<uint8_t>(p * 10 + row)));
        }
    }
    u.end = u.bytes.size();
    Append(u.bytes, test::UnitTerminator());
    return u;
}

struct VideoLossCase {
    const char* name;
    // The lost bytes and what is expected to go: [cut, resume), all as offsets in the unit.
    size_t (*lostFrom)(const SlicedUnit&);
    size_t (*lostTo)(const SlicedUnit&);
    size_t (*cut)(const SlicedUnit&);
    size_t (*resume)(const SlicedUnit&);
    size_t pictures;  // packets queued for the unit
    bool headerInPicture2 = false;
};

void PrintTo(const VideoLossCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoLossSpliceTest : public ::testing::TestWithParam<VideoLossCase> {};

// The unit u after a unit of the same pictures, with the bytes [from, to) of u lost; the loss
// noted as lostBytes long. What was queued of u, as packets.
std::vector<Bytes> QueuedAfterLoss(const SlicedUnit& u, size_t from, size_t to, size_t lostBytes,
                                   double* firstPts = nullptr)
{
    // The unit before it tells the pipeline how long a picture is.
    const SlicedUnit before = MakeSlicedUnit(false, kP - 2 * 3600);
    StreamPipeline pipeline(nullptr, QuietPipelineHooks());
    pipeline.PushVideo(before.bytes.data(), before.end);
    pipeline.PushVideo(u.bytes.data(), from);
    pipeline.NoteVideoLoss(lostBytes);
    pipeline.PushVideo(u.bytes.data() + to, u.bytes.size() - to);
    auto packets = test::Packets(pipeline.VideoQueue());
    EXPECT_GE(packets.size(), 2u);
    packets.erase(packets.begin(), packets.begin() + std::min<std::ptrdiff_t>(2, packets.size()));
    if (firstPts && pipeline.VideoQueueSize() > 2) *firstPts = pipeline.VideoPts(2);
    return packets;
}

Bytes Payloads(const std::vector<Bytes>& packets)
{
    Bytes queued;
    for (const auto& packet : packets) Append(queued, {packet.data() + 14, packet.size() - 14});
    return queued;
}

// The bytes of u from its sequence header to its end, without [cut, resume).
Bytes UnitWithout(const SlicedUnit& u, size_t cut, size_t resume)
{
    Bytes expected(u.bytes.begin() + static_cast<std::ptrdiff_t>(u.unit),
                   u.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    expected.insert(expected.end(), u.bytes.begin() + static_cast<std::ptrdiff_t>(resume),
                    u.bytes.begin() + static_cast<std::ptrdiff_t>(u.end));
    return expected;
}

TEST_P(VideoLossSpliceTest, OnlyTheDamagedStretchGoes)
{
    const VideoLossCase& c = GetParam();
    const SlicedUnit u = MakeSlicedUnit(c.headerInPicture2);
    const size_t from = c.lostFrom(u);
    const size_t to = c.lostTo(u);
    double firstPts = -1;
    const auto packets = QueuedAfterLoss(u, from, to, to - from, &firstPts);
    EXPECT_EQ(Payloads(packets), UnitWithout(u, c.cut(u), c.resume(u)));
    EXPECT_EQ(packets.size(), c.pictures);
    // The unit keeps its place on the time line.
    EXPECT_EQ(firstPts, static_cast<double>(kP));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoLossSpliceTest,
    ::testing::Values(
        VideoLossCase{
            "InsideASlice", [](const SlicedUnit& u) { return u.slice[0][3] + 20; },
            [](const SlicedUnit& u) { return u.slice[0][3] + 60; },
            [](const SlicedUnit& u) { return u.slice[0][3]; },
            [](const SlicedUnit& u) { return u.slice[0][4]; }, 2},
        VideoLossCase{
            "OverTheNextSliceHeader", [](const SlicedUnit& u) { return u.slice[0][3] + 50; },
            [](const SlicedUnit& u) { return u.slice[0][5] + 10; },
            [](const SlicedUnit& u) { return u.slice[0][3]; },
            [](const SlicedUnit& u) { return u.slice[0][6]; }, 2},
        // Which slice was complete cannot be told: the one before the loss goes too.
        VideoLossCase{
            "ExactlyOneSlice", [](const SlicedUnit& u) { return u.slice[0][2]; },
            [](const SlicedUnit& u) { return u.slice[0][3]; },
            [](const SlicedUnit& u) { return u.slice[0][1]; },
            [](const SlicedUnit& u) { return u.slice[0][3]; }, 2},
        // A lower row after the loss: the next picture's header was lost with it.
        VideoLossCase{
            "IntoTheNextPicture", [](const SlicedUnit& u) { return u.slice[0][5] + 50; },
            [](const SlicedUnit& u) { return u.slice[1][2] + 10; },
            [](const SlicedUnit& u) { return u.slice[0][5]; },
            [](const SlicedUnit& u) { return u.end; }, 1},
        VideoLossCase{
            "HalfAPictureStartCode", [](const SlicedUnit& u) { return u.picture[1] + 2; },
            [](const SlicedUnit& u) { return u.slice[1][1] + 10; },
            [](const SlicedUnit& u) { return u.slice[0][6]; },
            [](const SlicedUnit& u) { return u.end; }, 1},
        VideoLossCase{
            "InsideAPictureHeader", [](const SlicedUnit& u) { return u.picture[1] + 5; },
            [](const SlicedUnit& u) { return u.picture[1] + 7; },
            [](const SlicedUnit& u) { return u.picture[1]; },
            [](const SlicedUnit& u) { return u.end; }, 1},
        // A loss from the middle of picture 1 into picture 2, which the source split over two
        // PES packets: the header between its slices is no place to go on from, or the rest of
        // picture 2 would be appended to the damaged picture 1.
        VideoLossCase{
            "PesHeaderInsideTheNextPicture",
            [](const SlicedUnit& u) { return u.slice[0][3] + 20; },
            [](const SlicedUnit& u) { return u.slice[1][2] + 10; },
            [](const SlicedUnit& u) { return u.slice[0][3]; },
            [](const SlicedUnit& u) { return u.end; }, 1, true}),
    [](const ::testing::TestParamInfo<VideoLossCase>& param) {
        return std::string(param.param.name);
    });

// A loss that starts in a slice of picture 1: one datagram's worth goes on with a later row of
// picture 1; a picture and a half lands among the rows of picture 2, whose header it took, so
// nothing of picture 2 may join picture 1 and the stream goes on at the next picture. A loss of
// unknown length is taken as a long one: picture 1 ends at the loss, picture 2 is whole.
TEST(VideoLoss, ALaterRowOnlyAfterALossShorterThanAPicture)
{
    const SlicedUnit u = MakeSlicedUnit();
    const size_t picture = u.picture[1] - u.picture[0];
    struct Case {
        const char* name;
        size_t from, to, lostBytes;
        size_t resume;
        size_t pictures;
    };
    const size_t oneDatagram = u.slice[0][2] + 40;
    const size_t pictureAndAHalf = u.slice[0][2] + 20 + picture * 3 / 2;
    ASSERT_GT(pictureAndAHalf, u.slice[1][5]);
    ASSERT_LT(pictureAndAHalf, u.slice[1][6]);
    const Case cases[] = {
        {"one datagram", u.slice[0][2] + 20, oneDatagram, oneDatagram - u.slice[0][2] - 20,
         u.slice[0][3], 2},
        {"a picture and a half", u.slice[0][2] + 20, pictureAndAHalf,
         pictureAndAHalf - u.slice[0][2] - 20, u.end, 1},
        {"unknown length", u.slice[0][2] + 20, oneDatagram, StreamPipeline::kUnknownLoss,
         u.picture[1], 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto packets = QueuedAfterLoss(u, c.from, c.to, c.lostBytes);
        EXPECT_EQ(Payloads(packets), UnitWithout(u, u.slice[0][2], c.resume));
        EXPECT_EQ(packets.size(), c.pictures);
    }
}

// A loss in a unit's sequence header costs that unit; the units around it stay as they were.
TEST(VideoLoss, DamagedUnitStartCostsThatUnit)
{
    const Bytes first = test::VideoUnit({400, 400});
    const Bytes second = test::VideoUnit({300, 300}, 7);
    const Bytes third = test::VideoUnit({200, 200}, 9);
    Bytes stream = test::VideoPesHeader(kP);
    Append(stream, first);
    const size_t secondAt = stream.size();
    Append(stream, second);
    Append(stream, test::VideoPesHeader(kP + 4 * 3600));
    Append(stream, third);
    Append(stream, test::UnitTerminator());

    StreamPipeline pipeline(nullptr, QuietPipelineHooks());
    pipeline.PushVideo(stream.data(), secondAt + 6);
    pipeline.NoteVideoLoss();
    pipeline.PushVideo(stream.data() + secondAt + 9, stream.size() - secondAt - 9);

    // What lies between the damaged unit and the next sequence header is skipped with it.
    Bytes expected = first;
    Append(expected, third);
    const auto packets = test::Packets(pipeline.VideoQueue());
    Bytes queued;
    for (const auto& packet : packets) Append(queued, {packet.data() + 14, packet.size() - 14});
    EXPECT_EQ(queued, expected);
    ASSERT_EQ(packets.size(), 4u);
    // The third unit starts at its source timestamp.
    EXPECT_EQ(pipeline.VideoPts(2), static_cast<double>(kP + 4 * 3600));
}

class AudioLossTest : public ::testing::Test {
   protected:
    static constexpr int64_t kStep = 4 * 2160;  // four Layer II frames

    // Packets of four 576-byte frames with PTS kP + i * kStep.
    static Bytes Packet(int64_t i)
    {
        return test::Pes(0xC0, kP + i * kStep,
                         test::LayerTwoFrames(4, 192, static_cast<uint8_t>(i)));
    }
    // (PTS minus kP, payload size) of each queued chunk.
    std::vector<std::pair<int64_t, size_t>> Chunks() const
    {
        std::vector<std::pair<int64_t, size_t>> out;
        for (size_t i = 0; i < pipeline.AudioQueueSize(); ++i) {
            const auto& packet = pipeline.AudioQueue().At(i);
            out.emplace_back(static_cast<int64_t>(packet.pts) - kP, packet.payload.size());
        }
        return out;
    }

    StreamPipeline pipeline{nullptr, QuietPipelineHooks()};
};

// The loss takes the end of packet 2, packet 3 and the start of packet 4: packet 2 keeps its
// two whole frames, packet 1 (which waited for packet 2) is cut by its frames, and the stream
// goes on at packet 5, in sync and without a jump being seen.
TEST_F(AudioLossTest, WholeFramesBeforeTheLossStayAndTheStreamGoesOn)
{
    test::ForceSync(pipeline, kP);
    Bytes before;
    for (int64_t i = 0; i < 3; ++i) Append(before, Packet(i));
    const size_t cutAt = before.size() - Packet(2).size() + 14 + 2 * 576 + 100;
    const Bytes fourth = Packet(4);
    Bytes after(fourth.begin() + 20, fourth.end());
    for (int64_t i = 5; i < 8; ++i) Append(after, Packet(i));

    pipeline.PushAudio(before.data(), cutAt);
    pipeline.NoteAudioLoss();
    pipeline.PushAudio(after.data(), after.size());

    const std::vector<std::pair<int64_t, size_t>> expected = {
        {0, 1728},          {3 * 2160, 576},     {kStep, 1728},      {kStep + 3 * 2160, 576},
        {2 * kStep, 1152},  {5 * kStep, 1728},   {5 * kStep + 3 * 2160, 576},
        {6 * kStep, 1728},  {6 * kStep + 3 * 2160, 576}};
    EXPECT_EQ(Chunks(), expected);
    EXPECT_FALSE(pipeline.discontinuity());
}

// A packet the source never sent (or that was lost whole, unnoticed): the one before it is
// still timed by its frames, not spread over the gap.
TEST_F(AudioLossTest, ChunksAreTimedByTheirFramesAcrossAMissingPacket)
{
    Bytes stream;
    for (const int64_t i : {0, 1, 3, 4}) Append(stream, Packet(i));
    pipeline.PushAudio(stream.data(), stream.size());
    const std::vector<std::pair<int64_t, size_t>> expected = {
        {0, 1728}, {3 * 2160, 576}, {kStep, 1728}, {kStep + 3 * 2160, 576},
        {3 * kStep, 1728}, {3 * kStep + 3 * 2160, 576}};
    EXPECT_EQ(Chunks(), expected);
}

}  // namespace
}  // namespace satlyx::capture
