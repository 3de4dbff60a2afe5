#include "capture/pipeline/packet_queue.h"

#include <gtest/gtest.h>

#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

TEST(PacketQueue, DropsTheOldestBeyond200)
{
    PacketQueue queue;
    for (int64_t i = 0; i < 201; ++i) {
        ASSERT_TRUE(
            queue.Push(test::Queued(0xC0, 1000 + i, test::Filler(static_cast<size_t>(10 + i)))));
    }
    EXPECT_EQ(queue.Size(), 200u);
    EXPECT_EQ(queue.PtsAt(0), 1001);
    EXPECT_EQ(queue.PtsAt(199), 1200);
    EXPECT_EQ(queue.At(199).size(), 14u + 210u);
}

TEST(PacketQueue, SlotsKeepTheirOwnBytesAcrossReuse)
{
    PacketQueue queue;
    const auto big = test::Queued(0xE0, 5, test::Filler(3000, 1));
    const auto small = test::Queued(0xE0, 6, test::Filler(20, 2));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < PacketQueue::kMaxPackets; ++i)
            ASSERT_TRUE(queue.Push(i % 2 ? small : big));
        for (size_t i = 0; i < queue.Size(); ++i) {
            const auto packet = queue.At(i);
            const auto& expected = i % 2 ? small : big;
            ASSERT_EQ(test::Bytes(packet.begin(), packet.end()), expected) << i;
        }
        while (!queue.Empty()) queue.DropHead();
    }
    queue.DropHead();  // dropping from an empty queue is harmless
    EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace satlyx::capture
