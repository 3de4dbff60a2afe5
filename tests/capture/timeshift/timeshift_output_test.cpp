#include "capture/timeshift/timeshift_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "capture/queue/sample_queue.h"
#include "common/time/clock.h"
#include "tests/capture/timeshift/made_up_stream.h"
#include "tests/capture/timeshift/memory_disk.h"

namespace satlyx::capture {
namespace {

using namespace test;

constexpr uint32_t kQueuePacks = 30;

// The stream thread and the pin of a session with timeshift, driven one after the other.
class TimeshiftOutputTest : public testing::Test {
   protected:
    TimeshiftOutputTest() : store(disk, clock, 8 * kPackSize)
    {
        queue.Allocate(static_cast<uint32_t>(PackPosition(kQueuePacks)), 1);
        StoreLimits limits;
        limits.minutes = 1;
        limits.reserveBytes = 0;
        limits.minimumBytes = 0;
        store.Start(limits);
        output = std::make_unique<TimeshiftOutput>(queue, store, disk);
    }

    void StreamUnits(size_t first, size_t count)
    {
        WriteUnits(
            first, count, [this](const uint8_t* pack, size_t n) { output->Write(pack, n); },
            [this] {
                clock.Advance(480);
                store.Flush();
            });
    }

    // The serials of the packs the pin reads, as far as it has data for them.
    std::vector<uint32_t> PinReads(size_t packs)
    {
        std::vector<uint32_t> serials;
        std::vector<uint8_t> block(kPackSize);
        for (size_t i = 0; i < packs && output->HasData(kPackSize); ++i) {
            EXPECT_EQ(output->Read(block.data(), kPackSize), kPackSize);
            serials.push_back(SerialOf(block.data()));
        }
        return serials;
    }

    static std::vector<uint32_t> Serials(uint32_t from, size_t count)
    {
        std::vector<uint32_t> serials;
        for (size_t i = 0; i < count; ++i) serials.push_back(from + static_cast<uint32_t>(i));
        return serials;
    }

    MemoryDisk disk;
    ManualClock clock;
    SampleQueue queue{[](std::chrono::milliseconds) {}};
    TimeshiftStore store;
    std::unique_ptr<TimeshiftOutput> output;
};

TEST_F(TimeshiftOutputTest, AtLiveThePinGetsTheQueueAsWithoutTimeshift)
{
    StreamUnits(0, 1);
    EXPECT_EQ(PinReads(kPacksPerUnit), Serials(0, kPacksPerUnit));
    StreamUnits(1, 1);
    EXPECT_EQ(PinReads(kPacksPerUnit), Serials(kPacksPerUnit, kPacksPerUnit));
    EXPECT_TRUE(output->Live());
    EXPECT_FALSE(output->TakeDiscontinuity());
    EXPECT_EQ(output->BehindLiveTicks(), 0);
}

TEST_F(TimeshiftOutputTest, PausedPinContinuesWithTheVeryNextPackFromTheStore)
{
    StreamUnits(0, 1);
    EXPECT_EQ(PinReads(10), Serials(0, 10));
    // The pin stops reading; the stream goes on far past what the queue holds, and never waits.
    StreamUnits(1, 20);
    EXPECT_EQ(PinReads(3 * kPacksPerUnit), Serials(10, 3 * kPacksPerUnit));
    EXPECT_FALSE(output->Live());
    EXPECT_FALSE(output->TakeDiscontinuity());
    EXPECT_NEAR(static_cast<double>(output->BehindLiveTicks()), 17.5 * kUnitTicks, kUnitTicks);
}

TEST_F(TimeshiftOutputTest, SeekBackLandsOnAPictureAndForwardPastLiveGoesLive)
{
    StreamUnits(0, 20);
    PinReads(kQueuePacks);  // the queue's packs; the rest went to the store alone
    // Back 5 s from the picture the pin is in (unit 1): the oldest picture.
    output->SeekBy(-5 * kTicksPerSecond);
    EXPECT_EQ(PinReads(2), Serials(0, 2));
    EXPECT_TRUE(output->TakeDiscontinuity());
    // Forward 2 s from unit 0: the picture nearest to 2 s, unit 4 (1.92 s).
    output->SeekBy(2 * kTicksPerSecond);
    EXPECT_EQ(PinReads(1), Serials(4 * kPacksPerUnit, 1));
    EXPECT_TRUE(output->TakeDiscontinuity());
    EXPECT_NEAR(static_cast<double>(output->BehindLiveTicks()), 16 * kUnitTicks, kUnitTicks);

    // Forward past live: live again from the next picture the stream brings.
    output->SeekBy(30 * kTicksPerSecond);
    PinReads(4 * kPacksPerUnit);
    StreamUnits(20, 1);
    EXPECT_EQ(PinReads(2), Serials(20 * kPacksPerUnit, 2));
    EXPECT_TRUE(output->Live());
    EXPECT_TRUE(output->TakeDiscontinuity());
    EXPECT_EQ(output->BehindLiveTicks(), 0);
}

TEST_F(TimeshiftOutputTest, PinBehindAFailedStoreGoesLiveWhenItHasReadWhatWasKept)
{
    disk.files.at("tmp/satlyx-timeshift-1.tmp")->fullAt = PackPosition(3 * kPacksPerUnit);
    StreamUnits(0, 5);  // the pin is paused; the disk fills up in unit 3
    EXPECT_EQ(store.State(), StoreState::Failed);
    EXPECT_EQ(PinReads(4 * kPacksPerUnit), Serials(0, 3 * kPacksPerUnit));
    EXPECT_FALSE(output->Live());
    EXPECT_TRUE(PinReads(1).empty()) << "the pin polls at the end of what was kept";
    StreamUnits(5, 1);
    EXPECT_EQ(PinReads(1), Serials(5 * kPacksPerUnit, 1));
    EXPECT_TRUE(output->Live());
    EXPECT_TRUE(output->TakeDiscontinuity());
}

TEST_F(TimeshiftOutputTest, RecordingHoldsWhatThePinReadFromItsPictureToTheStop)
{
    StreamUnits(0, 10);
    output->SeekBy(-2 * kTicksPerSecond);  // from unit 0 (the queue's start): the oldest picture
    PinReads(kPacksPerUnit + 5);           // the pin is in unit 1
    ASSERT_EQ(output->StartRecording("rec/a.mpg"), DiskError::None);
    EXPECT_TRUE(output->Recording());
    const auto& file = disk.files.at("rec/a.mpg")->bytes;
    StreamUnits(10, 2);
    EXPECT_EQ(file.size(), 0u) << "nothing beyond the picture on screen while the pin stands";
    PinReads(3 * kPacksPerUnit);  // the pin is in unit 4
    StreamUnits(12, 1);           // the stream thread copies while it writes
    EXPECT_EQ(file.size(), PackPosition(3 * kPacksPerUnit));
    StreamUnits(13, 2);
    output->StopRecording();
    EXPECT_FALSE(output->Recording());
    EXPECT_EQ(output->RecordingError(), DiskError::None);
    // Units 1 to 3: the picture the pin was in at the stop, and all after it, are left out.
    ASSERT_EQ(file.size(), PackPosition(3 * kPacksPerUnit) + 4);
    EXPECT_EQ(SerialOf(file.data()), kPacksPerUnit);
    EXPECT_EQ(output->RecordedTicks(), 3 * kUnitTicks);

    disk.readOnlyFolders.insert("readonly/");
    EXPECT_EQ(output->StartRecording("readonly/b.mpg"), DiskError::CannotCreate);
    EXPECT_FALSE(output->Recording());
}

// The stream thread and the pin on threads of their own, as in the filter: the stream goes on to
// its end while the pin is paused, then the pin reads on and seeks while nothing else moves;
// between its moves it sees the packs in order.
TEST_F(TimeshiftOutputTest, StreamThreadNeverWaitsForThePinOnAnotherThread)
{
    std::atomic<bool> streamDone{false};
    std::thread stream([&] {
        StreamUnits(0, 100);
        streamDone = true;
    });
    std::vector<uint8_t> block(kPackSize);
    uint32_t previous = 0;
    size_t packs = 0;
    const auto readPacks = [&](size_t count) {
        for (size_t i = 0; i < count;) {
            if (!output->HasData(kPackSize)) {
                std::this_thread::yield();
                continue;
            }
            ASSERT_EQ(output->Read(block.data(), kPackSize), kPackSize);
            const uint32_t serial = SerialOf(block.data());
            if (!output->TakeDiscontinuity() && packs > 0) {
                ASSERT_EQ(serial, previous + 1);
            }
            previous = serial;
            ++packs;
            ++i;
        }
    };
    readPacks(20);
    // Paused: the stream must get to its end alone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!streamDone && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(streamDone) << "the stream thread waited for the paused pin";
    if (!streamDone) queue.Abort();
    stream.join();
    readPacks(200);
    EXPECT_FALSE(output->Live());
    output->SeekBy(-10 * kTicksPerSecond);  // from unit 9: the oldest picture, unit 0
    readPacks(50);
    output->SeekBy(20 * kTicksPerSecond);  // from unit 2 (0.96 s): 20.96 s, nearest unit 44
    readPacks(50);
    EXPECT_EQ(previous, 44 * kPacksPerUnit + 49);
}

}  // namespace
}  // namespace satlyx::capture
