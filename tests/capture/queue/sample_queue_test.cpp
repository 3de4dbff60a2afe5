/*
 * Checks a ring buffer that one writer fills and several readers drain, each reader at its own
 * position. The fixture owns one queue. A test first gives it a size and reader count, then writes
 * counting byte values through Fill and reads them back as reader 0 through Take, so a misplaced
 * position shows up as a wrong value. Calls that would block run on a second thread, and are
 * released either by an abort or by a read that makes room. Once aborted, a queue takes no more
 * data until it is reset.
 */
#include "capture/queue/sample_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <ostream>
#include <thread>
#include <vector>

namespace satlyx::capture {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A released waiter must return promptly; the bound is loose so a loaded machine passes.
constexpr auto kReleaseBound = milliseconds(500);

// Values count up from first, so a stream split after k bytes continues with Sequence(n, first +
// k). The mark tests use this to check both parts of a split read.
std::vector<uint8_t> Sequence(size_t n, uint8_t first = 1)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

class SampleQueueTest : public ::testing::Test {
   protected:
    // The callable handed to the queue ignores its duration and returns at once, so no test time
    // is spent inside it.
    SampleQueue queue{[](milliseconds) {}};

    // With a reader allocated and no abort, Write waits until all n bytes fit. A test that calls
    // this on its only thread must therefore leave enough room first, or it hangs.
    void Fill(size_t n, uint8_t first = 1)
    {
        const auto bytes = Sequence(n, first);
        queue.Write(bytes.data(), bytes.size());
    }
    // Always reads as reader 0 and shrinks the result to the count Read returned, so a short read
    // fails a comparison by size. Like Read, it waits for n bytes unless the queue is aborted.
    std::vector<uint8_t> Take(size_t n)
    {
        std::vector<uint8_t> out(n);
        out.resize(queue.Read(0, out.data(), n));
        return out;
    }
};

// Zero readers is a valid setup, while zero capacity is not. The second successful call replaces
// the first, so the reader count ends at 2.
TEST_F(SampleQueueTest, AllocateRejectsNegativeReadersAndZeroCapacity)
{
    EXPECT_FALSE(queue.Allocate(8, -1));
    EXPECT_FALSE(queue.Allocate(0, 1));
    EXPECT_TRUE(queue.Allocate(8, 0));
    EXPECT_TRUE(queue.Allocate(8, 2));
    EXPECT_EQ(queue.Capacity(), 8u);
    EXPECT_EQ(queue.ReaderCount(), 2);
}

// A capacity of 8 holds at most 7 unread bytes, even when the ring is empty. After 3 of the 7 are
// read, 4 remain and the room is 8 - 1 - 4 = 3.
TEST_F(SampleQueueTest, OneByteAlwaysStaysFree)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    EXPECT_TRUE(queue.HasRoom(7));
    EXPECT_FALSE(queue.HasRoom(8));
    Fill(7);
    EXPECT_FALSE(queue.HasRoom(1));
    EXPECT_TRUE(queue.HasData(0, 7));
    EXPECT_FALSE(queue.HasData(0, 8));
    EXPECT_EQ(Take(3), Sequence(3));
    EXPECT_TRUE(queue.HasRoom(3));
    EXPECT_FALSE(queue.HasRoom(4));
}

// Reader 1 has taken everything, but reader 0 still has 6 bytes unread, which leaves room for 8 -
// 1 - 6 = 1. All 7 become free only when both readers have caught up.
TEST_F(SampleQueueTest, SlowestReaderLimitsRoom)
{
    ASSERT_TRUE(queue.Allocate(8, 2));
    Fill(6);
    std::vector<uint8_t> out(6);
    EXPECT_EQ(queue.Read(1, out.data(), 6), 6u);
    EXPECT_FALSE(queue.HasRoom(2)) << "reader 0 has read nothing yet";
    EXPECT_EQ(Take(6), Sequence(6));
    EXPECT_TRUE(queue.HasRoom(7));
}

TEST_F(SampleQueueTest, WriteAndReadWrapAroundTheEnd)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(6);
    ASSERT_EQ(Take(6).size(), 6u);
    // Writing starts at offset 6, so the bytes land at 6, 7 and 0, and the next position is (6 +
    // 3) % 8 = 1.
    Fill(3, 0x41);
    EXPECT_EQ(queue.WritePosition(), 1u);
    EXPECT_EQ(Take(3), (std::vector<uint8_t>{0x41, 0x42, 0x43}));
}

TEST_F(SampleQueueTest, WriteEndingExactlyAtTheEndWrapsThePosition)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(5);
    ASSERT_EQ(Take(5).size(), 5u);
    // Here 5 + 3 is exactly 8, and the position must be stored as 0. A position left at 8 would
    // lie outside the ring.
    Fill(3, 0x10);
    EXPECT_EQ(queue.WritePosition(), 0u);
    EXPECT_EQ(Take(3), Sequence(3, 0x10));
}

TEST_F(SampleQueueTest, ReadInPlaceHandsOverTheRingBytesWithoutCopying)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(6);
    ASSERT_EQ(Take(6).size(), 6u);
    Fill(5, 0x41);  // offsets 6, 7, 0, 1, 2
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    // Starts true so that the later EXPECT_FALSE also fails if the callback never ran. Inside the
    // callback 5 bytes are unread, so there is room for 2 and HasRoom(3) must be false.
    bool roomWhileConsuming = true;
    const size_t n =
        queue.ReadInPlace(0, 5, [&](std::span<const uint8_t> a, std::span<const uint8_t> b) {
            first.assign(a.begin(), a.end());
            second.assign(b.begin(), b.end());
            // Until consume returns the bytes are unread: the writer may not overwrite them.
            roomWhileConsuming = queue.HasRoom(3);
        });
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(first, (std::vector<uint8_t>{0x41, 0x42}));
    EXPECT_EQ(second, (std::vector<uint8_t>{0x43, 0x44, 0x45}));
    EXPECT_FALSE(roomWhileConsuming);
    EXPECT_TRUE(queue.HasRoom(7));
    // Only reader 0 exists, so the callback must not be called at all, not even with empty spans.
    EXPECT_EQ(queue.ReadInPlace(1, 1, [](auto, auto) { FAIL() << "unknown reader"; }), 0u);
}

TEST_F(SampleQueueTest, UnknownReadersGetNothing)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(4);
    uint8_t out[4];
    // A recognisable value: the calls with an unknown reader must leave it alone, and the valid
    // reader must later replace it with 4.
    size_t count = 99;
    for (const int32_t reader : {-1, 1, 7}) {
        EXPECT_EQ(queue.Read(reader, out, 1), 0u);
        bool hit = true;
        EXPECT_EQ(queue.ReadToMark(reader, out, 1, &hit), 0u);
        // Zero bytes are asked for on purpose: the answer is false because the reader does not
        // exist, not because data is lacking.
        EXPECT_FALSE(queue.HasData(reader, 0));
        EXPECT_EQ(queue.AvailableCount(reader, &count), 0u);
        EXPECT_EQ(count, 99u) << "count stays untouched";
    }
    EXPECT_EQ(queue.AvailableCount(0, &count), 4u);
    EXPECT_EQ(count, 4u);
}

// Each case sends 12 bytes with values 1 to 12, ahead of them before the mark and the rest after
// it.
struct MarkCase {
    const char* name;
    size_t before;  // bytes written and read before the mark's data
    size_t ahead;   // bytes between the read position and the mark
    size_t request;
    // The smaller of request and ahead.
    size_t expectRead;
    // True only when the mark cuts the read short, that is when ahead is less than request. A mark
    // exactly at the end of the request is not a hit.
    bool expectHit;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleQueueMarkTest : public SampleQueueTest,
                            public ::testing::WithParamInterface<MarkCase> {};

TEST_P(SampleQueueMarkTest, ReadToMarkStopsAtTheMark)
{
    const MarkCase& c = GetParam();
    // Twelve unread bytes fit in the 15 usable ones, so no Fill blocks. With before = 10 and ahead
    // = 7 the write position is 17 % 16 = 1 when the mark is set, so the marked data crosses the
    // end of the ring.
    ASSERT_TRUE(queue.Allocate(16, 1));
    Fill(c.before);
    ASSERT_EQ(Take(c.before).size(), c.before);
    Fill(c.ahead, 1);
    queue.SetMark();
    Fill(12 - c.ahead, static_cast<uint8_t>(1 + c.ahead));

    std::vector<uint8_t> out(c.request);
    bool hit = false;
    EXPECT_EQ(queue.ReadToMark(0, out.data(), c.request, &hit), c.expectRead);
    EXPECT_EQ(hit, c.expectHit);
    out.resize(c.expectRead);
    EXPECT_EQ(out, Sequence(c.expectRead));
    EXPECT_GE(queue.Mark(), 0) << "the reader clears the mark, not the read";

    // The mark has to go before the second read. With the mark at the read position, ReadToMark
    // would return 0 bytes and a hit, as the MarkAtReadPosition case shows. hit may still be true
    // here, so the call must also set it back to false.
    queue.ClearMark();
    std::vector<uint8_t> rest(12 - c.expectRead);
    EXPECT_EQ(queue.ReadToMark(0, rest.data(), rest.size(), &hit), rest.size());
    EXPECT_FALSE(hit);
    EXPECT_EQ(rest, Sequence(rest.size(), static_cast<uint8_t>(1 + c.expectRead)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleQueueMarkTest,
                         ::testing::Values(MarkCase{"MarkAhead", 0, 5, 10, 5, true},
                                           MarkCase{"MarkAtReadPosition", 0, 0, 10, 0, true},
                                           MarkCase{"MarkBeyondRequest", 0, 8, 5, 5, false},
                                           MarkCase{"MarkExactlyAtRequestEnd", 0, 5, 5, 5, false},
                                           MarkCase{"MarkAcrossTheWrap", 10, 7, 10, 7, true},
                                           MarkCase{"ReadAcrossTheWrapBeforeMark", 10, 9, 8, 8,
                                                    false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SampleQueueTest, ReadToMarkWithoutMarkIsARead)
{
    ASSERT_TRUE(queue.Allocate(16, 1));
    Fill(6);
    std::vector<uint8_t> out(6);
    bool hit = true;
    EXPECT_EQ(queue.ReadToMark(0, out.data(), 6, &hit), 6u);
    EXPECT_FALSE(hit);
    EXPECT_EQ(out, Sequence(6));
}

// Abort keeps the unread bytes: the first read gets 4 of the 10 it asked for, and the next returns
// 0 instead of waiting.
TEST_F(SampleQueueTest, AbortedReadTakesWhatIsThere)
{
    ASSERT_TRUE(queue.Allocate(16, 1));
    Fill(4);
    queue.Abort();
    EXPECT_EQ(Take(10), Sequence(4));
    EXPECT_EQ(Take(10).size(), 0u);
    Fill(3);
    EXPECT_EQ(Take(10).size(), 0u) << "an aborted queue discards writes";
}

TEST_F(SampleQueueTest, ResetAfterAbortEmptiesAndReopens)
{
    ASSERT_TRUE(queue.Allocate(16, 1));
    Fill(9);
    queue.Abort();
    EXPECT_TRUE(queue.Reset());
    EXPECT_FALSE(queue.IsAborted());
    EXPECT_FALSE(queue.HasData(0, 1));
    EXPECT_EQ(queue.WritePosition(), 0u);
    // The new values start at 0x20, so bytes left from the first Fill, which were 1 to 9, could
    // not pass for them.
    Fill(5, 0x20);
    EXPECT_EQ(Take(5), Sequence(5, 0x20));
}

TEST_F(SampleQueueTest, WithoutReadersAnOversizedWriteKeepsTheNewestBytes)
{
    ASSERT_TRUE(queue.Allocate(8, 0));
    Fill(3);
    Fill(21, 0x30);
    // With no reader to wait for, the position moves on by the full 21 bytes: 24 % 8 = 0.
    // Advancing only by the 8 bytes that fit would give 3.
    EXPECT_EQ(queue.WritePosition(), (3u + 21u) % 8u);
}

TEST_F(SampleQueueTest, ReleasedQueueIsAnEmptyShell)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(4);
    queue.Destroy();
    EXPECT_EQ(queue.ReaderCount(), 0);
    EXPECT_EQ(queue.Capacity(), 0u);
    EXPECT_FALSE(queue.HasData(0, 0));
    Fill(4);  // must not crash
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(2);
    EXPECT_EQ(Take(2), Sequence(2));
}

// Runs f on a thread and returns how long it took once Abort was called after a head start.
template <typename F>
milliseconds TimeToRelease(SampleQueue& queue, F f)
{
    std::atomic<bool> done{false};
    // Needs no atomic: the waiter writes it before it ends, and it is read only after join.
    Clock::time_point finished;
    std::thread waiter([&] {
        f();
        finished = Clock::now();
        done = true;
    });
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_FALSE(done.load()) << "the call should still be waiting";
    const auto aborted = Clock::now();
    queue.Abort();
    waiter.join();
    return std::chrono::duration_cast<milliseconds>(finished - aborted);
}

// The ring is full with 7 bytes. Reading back exactly those 7 after the abort shows that no part
// of the waiting write was stored.
TEST_F(SampleQueueTest, AbortReleasesABlockedWriterWithoutWriting)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(7);
    const auto blocked = Sequence(3, 0x50);
    EXPECT_LT(TimeToRelease(queue, [&] { queue.Write(blocked.data(), blocked.size()); }),
              kReleaseBound);
    EXPECT_EQ(Take(10), Sequence(7));
}

TEST_F(SampleQueueTest, AbortReleasesABlockedReaderWithTheAvailableBytes)
{
    ASSERT_TRUE(queue.Allocate(64, 1));
    Fill(4);
    std::vector<uint8_t> out(10);
    size_t got = 99;
    EXPECT_LT(TimeToRelease(queue, [&] { got = queue.Read(0, out.data(), 10); }), kReleaseBound);
    EXPECT_EQ(got, 4u);
    out.resize(got);
    EXPECT_EQ(out, Sequence(4));
}

// The mark is only 2 bytes ahead, yet the call waits, because 3 bytes are present and 10 were
// requested. After the abort it still stops at the mark and leaves the third byte unread.
TEST_F(SampleQueueTest, AbortReleasesAReaderWaitingForTheMark)
{
    ASSERT_TRUE(queue.Allocate(64, 1));
    Fill(2);
    queue.SetMark();
    Fill(1, 3);
    std::vector<uint8_t> out(10);
    size_t got = 99;
    bool hit = false;
    EXPECT_LT(TimeToRelease(queue, [&] { got = queue.ReadToMark(0, out.data(), 10, &hit); }),
              kReleaseBound);
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(hit);
}

TEST_F(SampleQueueTest, BlockedWriterResumesWhenTheReaderMakesRoom)
{
    ASSERT_TRUE(queue.Allocate(8, 1));
    Fill(7);
    // Either thread may run first. If Take wins, the writer finds room at once, and the result is
    // the same.
    std::thread writer([&] { Fill(4, 0x60); });
    EXPECT_EQ(Take(7), Sequence(7));
    writer.join();
    EXPECT_EQ(Take(4), Sequence(4, 0x60));
}

TEST_F(SampleQueueTest, StreamSurvivesConcurrentWriterAndReader)
{
    // Odd sizes on both sides so that writes and reads straddle the wrap at every offset. The
    // largest write and read together fit, as they must for a writer and reader that wait on
    // each other.
    ASSERT_TRUE(queue.Allocate(1201, 1));
    constexpr size_t kTotal = 200000;
    std::vector<uint8_t> source(kTotal);
    // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern, so data
    // displaced by 256 no longer matches.
    for (size_t i = 0; i < kTotal; ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::thread writer([&] {
        for (size_t pos = 0; pos < kTotal;) {
            const size_t n = std::min<size_t>(1 + pos % 613, kTotal - pos);
            queue.Write(source.data() + pos, n);
            pos += n;
        }
    });
    std::vector<uint8_t> received;
    received.reserve(kTotal);
    // Writes reach 613 bytes and reads 509, together 1122 of the 1200 usable. The writer waits
    // only above 587 unread bytes and the reader only below 509, so they cannot both be waiting.
    std::vector<uint8_t> block(509);
    while (received.size() < kTotal) {
        // Read waits for the full amount, so the last request must shrink to what is left, 472
        // bytes here. Asking for 509 would never return.
        const size_t n = std::min(block.size(), kTotal - received.size());
        const size_t got = queue.Read(0, block.data(), n);
        ASSERT_EQ(got, n);
        received.insert(received.end(), block.begin(), block.begin() + static_cast<long>(got));
    }
    writer.join();
    EXPECT_EQ(received, source);
}

}  // namespace
}  // namespace satlyx::capture
