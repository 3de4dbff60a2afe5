/*
 * Drives a session through its host-facing controls: first with nothing to keep the stream in,
 * then through a full run. Begin hands back the output the stream is written to, or null when
 * there is no timeshift, and seeking, recording and the kept time all work on what went through
 * that output. End finishes the recording and takes the store away.
 */
#include "capture/timeshift/timeshift_session.h"

#include <gtest/gtest.h>

#include "capture/queue/sample_queue.h"
#include "common/time/clock.h"
#include "tests/capture/timeshift/made_up_stream.h"
#include "tests/capture/timeshift/memory_disk.h"

namespace satlyx::capture {
namespace {

using namespace test;

class TimeshiftSessionTest : public testing::Test {
   protected:
    TimeshiftSessionTest() { queue.Allocate(static_cast<uint32_t>(PackPosition(30)), 1); }

    // Declared before the session, so disk, clock and queue are built first and destroyed after
    // it.
    MemoryDisk disk;
    ManualClock clock;
    SampleQueue queue{[](std::chrono::milliseconds) {}};
    TimeshiftSession timeshift{disk, clock};
};

TEST_F(TimeshiftSessionTest, OffOrWithoutRoomTheSessionWritesAsWithoutTimeshift)
{
    // No minutes have been set yet, and being switched off does not count as a refused start.
    EXPECT_EQ(timeshift.Begin(queue), nullptr) << "0 minutes";
    EXPECT_FALSE(timeshift.StartRefused());
    timeshift.SetMinutes(30);
    disk.freeBytes = 100 << 20;  // less than the room every disk keeps free
    EXPECT_EQ(timeshift.Begin(queue), nullptr);
    EXPECT_EQ(timeshift.State(), StoreState::Off);
    EXPECT_TRUE(timeshift.StartRefused()) << "a host can say why nothing is kept";
    // With no output running, each control reports failure through its return value, so a host may
    // call it at any time.
    EXPECT_FALSE(timeshift.SeekByMs(-30000));
    EXPECT_FALSE(timeshift.GoLive());
    EXPECT_EQ(timeshift.StartRecording("rec/a.mpg"), DiskError::CannotCreate);
    EXPECT_EQ(timeshift.BehindLiveMs(), 0);
}

TEST_F(TimeshiftSessionTest, ControlsInMillisecondsAndARecordingClosedByTheStop)
{
    timeshift.SetMinutes(30);
    PipelineOutput* output = timeshift.Begin(queue);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(timeshift.State(), StoreState::Measuring);
    EXPECT_FALSE(timeshift.StartRefused());
    WriteUnits(0, 30, [&](const uint8_t* pack, size_t n) { output->Write(pack, n); });
    // The newest pack is the last of 24 in unit 29, so the kept time is 29 23/24 units of 43200
    // ticks: 1294200 / 90 = 14380 ms.
    EXPECT_EQ(timeshift.KeptMs(), (29 * kUnitTicks + 23 * kUnitTicks / 24) / 90);

    ASSERT_TRUE(timeshift.SeekByMs(-5000));
    std::vector<uint8_t> block(kPackSize);
    ASSERT_TRUE(timeshift.Output()->HasData(kPackSize));
    EXPECT_EQ(timeshift.Output()->Read(block.data(), kPackSize), kPackSize);
    EXPECT_EQ(timeshift.BehindLiveMs(), timeshift.KeptMs()) << "5 s back from the start: the oldest";

    disk.readOnlyFolders.insert("readonly/");
    EXPECT_EQ(timeshift.StartRecording("readonly/a.mpg"), DiskError::CannotCreate);
    // The failure stays visible as a state until the next successful start replaces it.
    EXPECT_EQ(timeshift.Recording(), RecordingState::CannotCreate);
    ASSERT_EQ(timeshift.StartRecording("rec/a.mpg"), DiskError::None);
    EXPECT_EQ(timeshift.Recording(), RecordingState::Recording);
    WriteUnits(30, 3, [&](const uint8_t* pack, size_t n) { output->Write(pack, n); });

    // End has to close the recording before the store goes, since the recording is copied out of
    // it.
    timeshift.End();
    EXPECT_EQ(timeshift.Recording(), RecordingState::Idle);
    const auto& file = disk.files.at("rec/a.mpg");
    EXPECT_FALSE(file->open);
    EXPECT_EQ(file->bytes.size() % kPackSize, 4u) << "ended with the end code";
    EXPECT_EQ(disk.files.count("tmp/satlyx-timeshift-1.tmp"), 0u);
    EXPECT_EQ(timeshift.State(), StoreState::Off);
}

}  // namespace
}  // namespace satlyx::capture
