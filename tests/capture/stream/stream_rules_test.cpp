#include "capture/stream/stream_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::capture {
namespace {

TEST(StreamRequest, PidInLowerCaseHexWithTheUdpPortInUdpMode)
{
    EXPECT_EQ(StreamRequest(0x1FF, 0), "GET /1ff HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StreamRequest(0x200, kAudioUdpPort), "GET /200,30001 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StreamRequest(0x20, kVideoUdpPort), "GET /20,30000 HTTP/1.0\r\n\r\n");
}

TEST(SplitDatagram, PayloadThenBigEndianSequenceNumber)
{
    std::vector<uint8_t> datagram(1316 + 4, 0x47);
    datagram[1316] = 0x01;
    datagram[1317] = 0x02;
    datagram[1318] = 0x03;
    datagram[1319] = 0x04;
    auto split = SplitDatagram(datagram.data(), datagram.size());
    ASSERT_TRUE(split);
    EXPECT_EQ(split->payloadLength, 1316u);
    EXPECT_EQ(split->sequence, 0x01020304u);
    EXPECT_FALSE(SplitDatagram(datagram.data(), 3));
    EXPECT_EQ(SplitDatagram(datagram.data(), 4)->payloadLength, 0u);
}

TEST(OutputQueueCapacity, SizedByTheWantedStreams)
{
    EXPECT_EQ(OutputQueueCapacity(true, true), 4718592u);
    EXPECT_EQ(OutputQueueCapacity(true, false), 4194304u);
    EXPECT_EQ(OutputQueueCapacity(false, true), 524288u);
    EXPECT_EQ(OutputQueueCapacity(false, false), 0u);
}

TEST(ChooseHandOver, Table)
{
    struct Case {
        bool video, audio, programStream;
        HandOver expected;
    };
    const Case cases[] = {
        {true, true, true, HandOver::Multiplex},
        {true, true, false, HandOver::Nothing},
        {true, false, true, HandOver::VideoElementary},
        {true, false, false, HandOver::VideoElementary},
        {false, true, true, HandOver::AudioElementary},
        {false, true, false, HandOver::AudioElementary},
        {false, false, true, HandOver::Nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseHandOver(c.video, c.audio, c.programStream), c.expected)
            << c.video << c.audio << c.programStream;
    }
}

// Rounds of sequence numbers; the result is whether each round ends with a gap.
std::vector<bool> GapsPerRound(SequenceTracker& tracker,
                               const std::vector<std::vector<uint32_t>>& rounds)
{
    std::vector<bool> gaps;
    for (const auto& round : rounds) {
        for (uint32_t sequence : round) tracker.Receive(sequence);
        gaps.push_back(tracker.TakeGap());
    }
    return gaps;
}

TEST(SequenceTracker, OneGapPerRoundWithLossOrReordering)
{
    struct Case {
        std::vector<std::vector<uint32_t>> rounds;
        std::vector<bool> gaps;
        uint32_t expectedAfter;
    };
    const Case cases[] = {
        {{{0, 1, 2}, {3}}, {false, false}, 4},
        // A sender that does not start at 0 causes one reset in the first round.
        {{{7, 8, 9}, {10, 11}}, {true, false}, 12},
        {{{7}, {8}, {9}}, {true, false, false}, 10},
        {{{0, 1, 2, 3, 4}, {5, 7, 8}}, {false, true}, 9},
        // The count restarts after the last datagram, so a late one costs a second reset.
        {{{0, 2, 1}, {3}}, {true, true}, 4},
        {{{0}, {1, 3, 4, 5}}, {false, true}, 6},
    };
    for (const auto& c : cases) {
        SequenceTracker tracker;
        EXPECT_EQ(GapsPerRound(tracker, c.rounds), c.gaps);
        EXPECT_EQ(tracker.Expected(), c.expectedAfter);
    }
}

}  // namespace
}  // namespace satlyx::capture
