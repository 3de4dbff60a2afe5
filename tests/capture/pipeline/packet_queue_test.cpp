/*
 * Checks that a PacketQueue gives back the packets put into it, byte for byte. Packets enter whole
 * through Push, or as a bare payload through AppendCopy and AppendView, and are compared with
 * packets that test::Queued builds separately. The cases cover overflow, repeated filling and
 * draining, and payloads the queue only points at.
 */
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
    // Packet i has PTS 1000 + i, so losing just the first leaves 1001 to 1200. The last payload is
    // 10 + 200 = 210 bytes, behind 9 fixed header bytes and 5 of PTS.
    EXPECT_EQ(queue.Size(), 200u);
    EXPECT_EQ(queue.PtsAt(0), 1001);
    EXPECT_EQ(queue.PtsAt(199), 1200);
    EXPECT_EQ(queue.At(199).Size(), 14u + 210u);
}

TEST(PacketQueue, SlotsKeepTheirOwnBytesAcrossReuse)
{
    PacketQueue queue;
    // Seeds differ as well as sizes, so bytes left over from another packet would show in the
    // comparison.
    const auto big = test::Queued(0xE0, 5, test::Filler(3000, 1));
    const auto small = test::Queued(0xE0, 6, test::Filler(20, 2));
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < PacketQueue::kMaxPackets; ++i)
            ASSERT_TRUE(queue.Push(i % 2 ? small : big));
        for (size_t i = 0; i < queue.Size(); ++i) {
            const auto& expected = i % 2 ? small : big;
            ASSERT_EQ(test::PacketBytes(queue.At(i)), expected) << i;
        }
        while (!queue.Empty()) queue.DropHead();
    }
    queue.DropHead();  // dropping from an empty queue is harmless
    EXPECT_TRUE(queue.Empty());
}

TEST(PacketQueue, CopiesAndViewsCarryTheQueuedHeader)
{
    PacketQueue queue;
    test::Bytes source = test::Filler(300, 4);
    // The expected packets need their own copy because source is overwritten below.
    const test::Bytes original = source;
    ASSERT_TRUE(queue.AppendCopy(0xC0, true, 90000, {source.data(), 100}));
    queue.AppendView(0xE0, false, 93600, {source.data() + 100, 200});
    EXPECT_EQ(test::PacketBytes(queue.At(0)),
              test::Queued(0xC0, 90000, {original.data(), 100}, true));
    EXPECT_EQ(test::PacketBytes(queue.At(1)),
              test::Queued(0xE0, 93600, {original.data() + 100, 200}, false));
    EXPECT_EQ(queue.PtsAt(1), 93600);

    // Once materialised, the view no longer depends on the bytes it pointed at.
    queue.MaterializeViews();
    std::fill(source.begin(), source.end(), 0xAA);
    EXPECT_EQ(test::PacketBytes(queue.At(0)),
              test::Queued(0xC0, 90000, {original.data(), 100}, true));
    EXPECT_EQ(test::PacketBytes(queue.At(1)),
              test::Queued(0xE0, 93600, {original.data() + 100, 200}, false));
}

}  // namespace
}  // namespace satlyx::capture
