/*
 * Tests the ring store and the recordings cut from it, on an in-memory disk and a hand-moved
 * clock, so that room, failures and wall time are exact. Numbered packs go in through Write, Flush
 * brings them to the disk, and a cursor reads them back; the serials tell which packs were kept.
 * Positions count bytes from the start of the stream and do not restart when the ring wraps. A
 * unit is 24 packs beginning with a picture and lasts 0.48 s, or 43200 ticks of 90 kHz.
 */
#include "capture/timeshift/timeshift_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "capture/pipeline/program_stream_format.h"
#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"
#include "capture/timeshift/store_recording.h"
#include "common/time/clock.h"
#include "tests/capture/pipeline/pes_builder.h"
#include "tests/capture/pipeline/synthetic_broadcast.h"
#include "tests/capture/timeshift/made_up_stream.h"
#include "tests/capture/timeshift/memory_disk.h"

namespace satlyx::capture {
namespace {

using test::Bytes;
using test::MemoryDisk;

using namespace test;

class StoreTest : public testing::Test {
   protected:
    StoreTest() : store(disk, clock, 8 * kPackSize) {}

    // Reserve and minimum are zero, so just the minutes asked and the free space of the disk
    // decide the size of the ring.
    StoreLimits Limits(uint32_t minutes = 1)
    {
        StoreLimits limits;
        limits.minutes = minutes;
        limits.reserveBytes = 0;
        limits.minimumBytes = 0;
        return limits;
    }

    // Writes units first .. first + count - 1, as the multiplexer hands over its packs.
    void WriteUnits(size_t first, size_t count, int64_t scrBase = 900000)
    {
        // The qualified name is needed because this method hides the free function. The clock
        // moves 480 ms per unit, the same 43200 ticks the stream's own clock gains, so wall time
        // and stream time agree unless a test moves one of them alone.
        test::WriteUnits(
            first, count, [this](const uint8_t* pack, size_t n) { store.Write(pack, n); },
            [this] { clock.Advance(480); }, scrBase);
    }

    MemoryDisk disk;
    ManualClock clock;
    TimeshiftStore store;
};

TEST_F(StoreTest, RingKeepsTheNewestPacksAndAnOvertakenReaderMovesToTheOldestPicture)
{
    // Room for four units on the disk: the ring wraps after them.
    disk.freeBytes = PackPosition(4 * kPacksPerUnit);
    ASSERT_EQ(store.Start(Limits()), StoreState::Measuring);
    // A fresh cursor stands at position 0, and each Read moves it on by the bytes returned.
    StoreCursor early;
    std::vector<uint8_t> buffer(PackPosition(kPacksPerUnit * 10));
    WriteUnits(0, 1);
    store.Flush();
    ASSERT_EQ(store.Read(early, buffer.data(), PackPosition(2)), PackPosition(2));
    EXPECT_EQ(SerialOf(buffer.data() + kPackSize), 1u);

    WriteUnits(1, 9);
    store.Flush();
    // Reduced tells that the disk has less room than the minute asked for needs; four units are
    // not even two seconds.
    EXPECT_EQ(store.State(), StoreState::Reduced);
    EXPECT_EQ(store.CapacityBytes(), PackPosition(4 * kPacksPerUnit));
    EXPECT_LE(disk.files.at("tmp/satlyx-timeshift-1.tmp")->bytes.size(), store.CapacityBytes());
    EXPECT_EQ(store.BytesWrittenToDisk(), store.BytesWritten());

    // Overtaken: 240 packs written into a ring of 96, so units 6..9 are left.
    const size_t got = store.Read(early, buffer.data(), buffer.size());
    // The cursor stood at pack 2, long overwritten. The flag tells the reader that the next bytes
    // do not follow the ones it had.
    EXPECT_TRUE(early.discontinuity);
    ASSERT_EQ(got, PackPosition(4 * kPacksPerUnit));
    for (size_t i = 0; i < 4 * kPacksPerUnit; ++i) {
        ASSERT_EQ(SerialOf(buffer.data() + PackPosition(i)), 6 * kPacksPerUnit + i) << i;
    }
    EXPECT_TRUE(PackHasSystemHeader(buffer.data()));
    // At the end of the written data Read returns 0 and does not wait.
    EXPECT_EQ(store.Read(early, buffer.data(), buffer.size()), 0u);

    // A reader in the middle of the ring reads on across the wrap point.
    StoreCursor middle{PackPosition(8 * kPacksPerUnit + 5), false};
    WriteUnits(10, 1);
    store.Flush();
    // Unit 10 displaces unit 6, so unit 8 is still held and the cursor stays valid. The 24 packs
    // from 8 * 24 + 5 = 197 on end with 220, which is pack 4 of unit 9.
    ASSERT_EQ(store.Read(middle, buffer.data(), PackPosition(kPacksPerUnit)),
              PackPosition(kPacksPerUnit));
    EXPECT_FALSE(middle.discontinuity);
    EXPECT_EQ(SerialOf(buffer.data()), 8 * kPacksPerUnit + 5);
    EXPECT_EQ(SerialOf(buffer.data() + PackPosition(kPacksPerUnit - 1)), 9 * kPacksPerUnit + 4);
}

TEST_F(StoreTest, IndexLookupAtTheEdgesAndBetween)
{
    ASSERT_EQ(store.Start(Limits()), StoreState::Measuring);
    WriteUnits(0, 10);
    store.Flush();
    // Live is the clock of the last pack, not the end of its unit: 9 * 43200 + 23 * 43200 / 24 =
    // 430200. Ticks count from the first pack, whatever clock value the stream began with.
    const int64_t live = store.LiveTicks();
    EXPECT_EQ(live, 9 * kUnitTicks + (kPacksPerUnit - 1) * kUnitTicks / kPacksPerUnit);
    EXPECT_EQ(store.OldestTicks(), 0);
    // Targets snap to the nearest picture, earlier or later, and are clamped at both ends. Ten
    // ticks past the newest picture is still behind live; from the live tick on the position stays
    // that of unit 9 and only the flag changes.
    const struct {
        const char* name;
        int64_t ticks;
        size_t unit;
        bool atLive;
    } cases[] = {
        {"before the oldest picture", -90000, 0, false},
        {"at the oldest picture", 0, 0, false},
        {"just before a picture", 2 * kUnitTicks - 1, 2, false},
        {"at a picture", 2 * kUnitTicks, 2, false},
        {"nearer the earlier picture", 2 * kUnitTicks + kUnitTicks * 4 / 10, 2, false},
        {"nearer the later picture", 2 * kUnitTicks + kUnitTicks * 6 / 10, 3, false},
        {"after the newest picture", 9 * kUnitTicks + 10, 9, false},
        {"at live", live, 9, true},
        {"past live", live + 30 * 90000, 9, true},
    };
    for (const auto& c : cases) {
        // Preset to the opposite of the expected value, so a lookup that leaves the flag untouched
        // fails.
        bool atLive = !c.atLive;
        EXPECT_EQ(store.PositionAt(c.ticks, &atLive), PackPosition(c.unit * kPacksPerUnit))
            << c.name;
        EXPECT_EQ(atLive, c.atLive) << c.name;
    }
    // Any position inside a unit gives the time and place of the unit's picture, so pack 7 of unit
    // 3 yields 129600 ticks, without the 7 packs added.
    EXPECT_EQ(store.TicksAt(PackPosition(3 * kPacksPerUnit + 7)), 3 * kUnitTicks);
    EXPECT_EQ(store.PictureStart(PackPosition(3 * kPacksPerUnit + 7)),
              PackPosition(3 * kPacksPerUnit));
}

TEST_F(StoreTest, ClockContinuesAcrossAResynchronisation)
{
    ASSERT_EQ(store.Start(Limits()), StoreState::Measuring);
    WriteUnits(0, 5);
    clock.Advance(2000);  // the resync took two seconds of wall time
    // The stream clock leaps by an hour while the wall clock moved two seconds. The store has to
    // bridge the leap with wall time, or the kept time would grow by that hour.
    WriteUnits(5, 5, 900000 + 3600 * 90000);
    store.Flush();
    const int64_t afterGap = store.TicksAt(PackPosition(5 * kPacksPerUnit));
    const int64_t beforeGap = store.TicksAt(PackPosition(4 * kPacksPerUnit));
    // Expected is one unit plus the pause, 43200 + 180000 = 223200 ticks. The tolerance of one
    // unit allows for the wall clock moving in steps of 480 ms.
    EXPECT_NEAR(double(afterGap - beforeGap), double(kUnitTicks + 2000 * 90), double(kUnitTicks));
    // After the leap the stream's clock counts again, hence the exact comparison.
    EXPECT_EQ(store.TicksAt(PackPosition(6 * kPacksPerUnit)) - afterGap, kUnitTicks);
}

TEST_F(StoreTest, RingSizedFromTheMeasuredRateAndTrimmedToTheMinutesAsked)
{
    ASSERT_EQ(store.Start(Limits(1)), StoreState::Measuring);
    WriteUnits(0, 150);  // 72 s
    store.Flush();
    EXPECT_EQ(store.State(), StoreState::Full);
    // The ring gets a quarter more bytes than one minute takes at the stream's rate, so a stretch
    // of higher rate still fits.
    const double wanted = 60 * kBytesPerSecond * 1.25;
    EXPECT_NEAR(static_cast<double>(store.CapacityBytes()), wanted, 2 * kPackSize);
    EXPECT_DOUBLE_EQ(store.KeptMinutes(), 1.0);
    // The spare room does not lengthen the kept time: old pictures are dropped by time as well.
    // They go as whole units, so up to one unit less than the minute may remain.
    const int64_t kept = store.LiveTicks() - store.OldestTicks();
    EXPECT_LE(kept, 60 * 90000);
    EXPECT_GT(kept, 60 * 90000 - kUnitTicks);
    // One entry per picture, and no more than the minutes hold.
    EXPECT_LE(store.IndexEntries(), 126u);
}

TEST_F(StoreTest, FreeSpaceDecidesAndStoreFilesGoAway)
{
    // A closed file under a store name, as an earlier run would leave it. Start removes it even
    // though it then refuses to run.
    disk.files["tmp/satlyx-timeshift-77.tmp"] = std::make_shared<MemoryDisk::File>();
    disk.files["tmp/satlyx-timeshift-77.tmp"]->open = false;
    StoreLimits limits = Limits(30);
    limits.reserveBytes = 100 << 20;
    limits.minimumBytes = 16 << 20;
    // 10 MiB remain above the reserve, less than the 16 MiB minimum, so the store stays off.
    disk.freeBytes = (100 << 20) + (10 << 20);
    EXPECT_EQ(store.Start(limits), StoreState::Off);
    EXPECT_EQ(disk.files.count("tmp/satlyx-timeshift-77.tmp"), 0u) << "left by a crash";

    disk.freeBytes = (100 << 20) + (40 << 20);
    ASSERT_EQ(store.Start(limits), StoreState::Measuring);
    // Until the rate has been measured, the ring may take all the room above the reserve: 140 -
    // 100 = 40 MiB.
    EXPECT_EQ(store.CapacityBytes(), 40u << 20);
    EXPECT_EQ(disk.files.count("tmp/satlyx-timeshift-1.tmp"), 1u);
    store.Stop();
    EXPECT_EQ(store.State(), StoreState::Off);
    EXPECT_EQ(disk.files.count("tmp/satlyx-timeshift-1.tmp"), 0u);

    EXPECT_EQ(store.Start(Limits(0)), StoreState::Off) << "0 minutes is off";
}

TEST_F(StoreTest, DiskErrorOnTheRingKeepsWhatIsKeptReadable)
{
    disk.fullAt = PackPosition(3 * kPacksPerUnit);
    ASSERT_EQ(store.Start(Limits()), StoreState::Measuring);
    WriteUnits(0, 5);
    store.Flush();
    EXPECT_EQ(store.State(), StoreState::Failed);
    StoreCursor cursor;
    std::vector<uint8_t> buffer(PackPosition(10 * kPacksPerUnit));
    // Units 0 to 2 reached the disk before it was full. The failure ends the writing, but a reader
    // can still fetch those 72 packs and then gets nothing more.
    EXPECT_EQ(store.Read(cursor, buffer.data(), buffer.size()), PackPosition(3 * kPacksPerUnit));
}

// The real multiplexer's output: every place a seek lands is a pack with a system header whose
// next pack starts the video with a sequence header, within half a GOP of the target.
TEST_F(StoreTest, SeekLandsOnASequenceHeader)
{
    test::BroadcastShape shape;
    shape.seconds = 20;
    const auto broadcast = test::MakeBroadcast(shape);
    SampleQueue queue([](std::chrono::milliseconds) {});
    // Large enough to take the multiplexer's output for the 20 seconds.
    queue.Allocate(64 << 20, 1);
    StreamPipeline pipeline(&queue, QuietPipelineHooks());
    const Bytes stream = test::RunBroadcast(pipeline, queue, broadcast);
    ASSERT_EQ(stream.size() % kPackSize, 0u);

    ASSERT_EQ(store.Start(Limits()), StoreState::Measuring);
    store.Write(stream.data(), stream.size());
    store.Flush();
    for (const double seconds : {0.3, 2.0, 7.77, 15.1}) {
        SCOPED_TRACE(seconds);
        const auto target = static_cast<int64_t>(seconds * 90000);
        StoreCursor cursor{store.PositionAt(target), false};
        const int64_t landed = store.TicksAt(cursor.position);
        // At 25 pictures a second one picture lasts 3600 ticks, so this is half a GOP: a GOP of 12
        // would allow 21600 ticks, or 0.24 s.
        EXPECT_LE(std::abs(target - landed), static_cast<int64_t>(shape.gop) * 3600 / 2);
        Bytes packs(2 * kPackSize);
        ASSERT_EQ(store.Read(cursor, packs.data(), packs.size()), packs.size());
        const auto parsed = test::ParsePacks(packs);
        ASSERT_EQ(parsed.size(), 2u);
        EXPECT_TRUE(parsed[0].systemHeader);
        ASSERT_FALSE(parsed[1].pes.empty());
        EXPECT_EQ(parsed[1].pes[0].streamId, 0xE0);
        const Bytes start(parsed[1].pes[0].payload.begin(), parsed[1].pes[0].payload.begin() + 4);
        EXPECT_EQ(start, (Bytes{0x00, 0x00, 0x01, 0xB3}));
    }
}

class RecordingTest : public StoreTest {
   protected:
    // Four units are on the disk before each test, so a recording can begin in the past. The setup
    // sits in SetUp because a fatal ASSERT cannot be used in a constructor.
    void SetUp() override
    {
        ASSERT_EQ(store.Start(Limits()), StoreState::Measuring);
        WriteUnits(0, 4);
        store.Flush();
    }
    StoreRecording recording{store, disk};
};

TEST_F(RecordingTest, HoldsWholePicturesFromTheOneOnScreenOnAndEndsWithTheEndCode)
{
    // What is on screen lies in unit 2; the recording starts at that unit's picture.
    ASSERT_EQ(recording.Start("rec/a.mpg", PackPosition(2 * kPacksPerUnit + 9)), DiskError::None);
    // Copies what is already stored. Units 4 and 5 come after this call, so Stop itself has to
    // fetch the rest.
    recording.Pump();
    WriteUnits(4, 2);
    store.Flush();
    recording.Stop();
    EXPECT_FALSE(recording.Active());
    EXPECT_EQ(recording.Error(), DiskError::None);
    EXPECT_EQ(recording.RecordedTicks(), 3 * kUnitTicks);
    const Bytes& file = disk.files.at("rec/a.mpg")->bytes;
    // Units 2 to 4; unit 5, the one still being written at the stop, is left out whole.
    ASSERT_EQ(file.size(), PackPosition(3 * kPacksPerUnit) + 4);
    for (size_t i = 0; i < 3 * kPacksPerUnit; ++i) {
        ASSERT_EQ(SerialOf(file.data() + PackPosition(i)), 2 * kPacksPerUnit + i);
    }
    // 00 00 01 B9 is the MPEG program end code, the four bytes beyond the whole packs.
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0x00, 0x00, 0x01, 0xB9}));
}

TEST_F(RecordingTest, DiskErrorEndsItWithTheReasonAndTheWholePicturesSoFar)
{
    disk.readOnlyFolders.insert("readonly/");
    EXPECT_EQ(recording.Start("readonly/a.mpg", 0), DiskError::CannotCreate);
    EXPECT_FALSE(recording.Active());

    // Full in the middle of the second picture: the file keeps the first and ends properly.
    disk.fullAt = PackPosition(kPacksPerUnit + 21) + kPackSize / 2;
    ASSERT_EQ(recording.Start("rec/b.mpg", 0), DiskError::None);
    // Copies at most 8 packs per call, so five calls succeed and the sixth hits the limit. Pump
    // then returns 0, which ends the loop.
    while (recording.Pump(PackPosition(8)) > 0) {
    }
    EXPECT_FALSE(recording.Active());
    EXPECT_EQ(recording.Error(), DiskError::Full);
    const Bytes& file = disk.files.at("rec/b.mpg")->bytes;
    // The 21 and a half packs of the unfinished picture are cut off again, which also makes room
    // for the end code on the full disk.
    ASSERT_EQ(file.size(), PackPosition(kPacksPerUnit) + 4);
    EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0x00, 0x00, 0x01, 0xB9}));
    EXPECT_FALSE(disk.files.at("rec/b.mpg")->open);
    // The store goes on keeping the stream.
    WriteUnits(4, 1);
    store.Flush();
    EXPECT_EQ(store.State(), StoreState::Measuring);
}

}  // namespace
}  // namespace satlyx::capture
