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

TEST(SequenceTracker, TellsLossLatenessAndRestartApart)
{
    using enum DatagramOrder;
    constexpr uint32_t kFar = SequenceTracker::kMaxLoss + 1;
    struct Case {
        const char* name;
        std::vector<uint32_t> sequence;
        std::vector<DatagramOrder> orders;
        uint32_t expectedAfter;
    };
    const Case cases[] = {
        {"in order", {0, 1, 2, 3}, {Next, Next, Next, Next}, 4},
        // The first datagram opens the count wherever the sender starts it.
        {"first not 0", {7, 8, 9}, {Next, Next, Next}, 10},
        {"one lost", {5, 6, 8, 9}, {Next, Next, AfterLoss, Next}, 10},
        {"two swapped", {0, 2, 1, 3}, {Next, AfterLoss, Late, Next}, 4},
        {"repeated", {0, 1, 1, 2}, {Next, Next, Late, Next}, 3},
        {"across the wrap", {0xFFFFFFFE, 0xFFFFFFFF, 1}, {Next, Next, AfterLoss}, 2},
        {"restarted ahead", {0, 1, 2 + kFar, 3 + kFar}, {Next, Next, Restart, Next}, 4 + kFar},
        {"restarted behind", {kFar + 5, 0, 1}, {Next, Restart, Next}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceTracker tracker;
        std::vector<DatagramOrder> orders;
        for (uint32_t sequence : c.sequence) orders.push_back(tracker.Receive(sequence));
        EXPECT_EQ(orders, c.orders);
        EXPECT_EQ(tracker.Expected(), c.expectedAfter);
    }
}

}  // namespace
}  // namespace satlyx::capture
