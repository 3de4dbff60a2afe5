/*
 * Checks the timeshift status logic without a filter or a real clock. Most tests fill a
 * TimeshiftReading by hand, pass it to TimeshiftWatch::Tick and compare the texts, note or end
 * message that come back. The watch remembers things from tick to tick, such as a pause, a
 * recording or a note already given, so the order of the ticks within a test is part of what it
 * checks. The rules for minutes, the recording key and the store are plain functions and are
 * tested directly.
 */
#include "viewer/playback/timeshift_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::viewer {
namespace {

// Joins the parts with the recording first, so one expected string checks both fields and their
// leading spaces.
std::string Texts(const TimeshiftTick& tick)
{
    return tick.recordingText + tick.positionText;
}

TEST(TimeshiftWatchTest, KeysAndMinutes)
{
    EXPECT_EQ(TimeshiftMinutesFor(30), 30);
    EXPECT_EQ(TimeshiftMinutesFor(0), 0);
    EXPECT_EQ(TimeshiftMinutesFor(-5), 0) << "a garbled value is off, not a failing filter call";
    // The upper limit is 1440 minutes, one day.
    EXPECT_EQ(TimeshiftMinutesFor(100000), 1440);

    EXPECT_EQ(ActionForRecordingKey(true, false), RecordingKeyAction::Start);
    EXPECT_EQ(ActionForRecordingKey(true, true), RecordingKeyAction::Stop);
    EXPECT_EQ(ActionForRecordingKey(false, false), RecordingKeyAction::NeedsTimeshift);
    // A running recording can be stopped even with timeshift off; only starting one needs it.
    EXPECT_EQ(ActionForRecordingKey(false, true), RecordingKeyAction::Stop);

    // What parameter 26 says of the store: none, measuring, all, fewer, no room, disk error.
    const bool canRecord[] = {false, true, true, true, false, false};
    for (int64_t keeping = 0; keeping < 6; ++keeping) {
        EXPECT_EQ(StoreCanRecord(keeping), canRecord[keeping]) << keeping;
    }
}

TEST(TimeshiftWatchTest, StatusTextOfPositionAndRecording)
{
    struct Case {
        std::optional<int64_t> behindMs;
        std::optional<int64_t> recordState;
        int64_t recordedMs;
        std::string text;
    };
    // Times are cut to whole seconds, not rounded: 42500 ms gives 00:42. The distance shows hours
    // only when there are some, as 3723000 ms gives 1:02:03, while the recorded time has them
    // always, as 754000 ms gives 00:12:34.
    const std::vector<Case> cases = {
        {0, 0, 0, ""},
        {std::nullopt, std::nullopt, 0, ""},
        {42500, 0, 0, " -00:42"},
        {999, 0, 0, ""},  // under a second behind is live
        {0, 1, 754000, " REC 00:12:34"},
        {42000, 1, 12000, " REC 00:00:12 -00:42"},
        {3723000, 1, 0, " REC 00:00:00 -1:02:03"},
        {0, 2, 12000, ""},  // ended by itself: no REC any more
    };
    for (const Case& c : cases) {
        // A new watch for each case, so nothing remembered from the one before can colour the
        // text.
        TimeshiftWatch watch;
        TimeshiftReading reading;
        reading.behindMs = c.behindMs;
        reading.recordState = c.recordState;
        reading.recordedMs = c.recordedMs;
        EXPECT_EQ(Texts(watch.Tick(reading)), c.text) << c.text;
    }
}

// Paused, the filter's output stands still: the distance grows with the clock from the pause on,
// never beyond what the store keeps, and the filter's own figure takes over after the pause.
TEST(TimeshiftWatchTest, WhilePausedTheDistanceGrowsWithTheClock)
{
    TimeshiftWatch watch;
    TimeshiftReading reading;
    reading.behindMs = 5000;
    reading.keptMs = 60000;
    reading.paused = true;
    struct Step {
        uint32_t nowMs;
        std::string text;
    };
    // The second time wraps to 19704, yet the unsigned difference is still 20000 ms, so 5 s become
    // 25 s. After 90 s the sum would be 95 s, and keptMs holds it at 60 s.
    const std::vector<Step> steps = {
        {4294967000u, " -00:05"},  // the clock wraps meanwhile
        {4294967000u + 20000u, " -00:25"},
        {4294967000u + 90000u, " -01:00"},  // the store keeps a minute
    };
    for (const Step& step : steps) {
        reading.nowMs = step.nowMs;
        EXPECT_EQ(Texts(watch.Tick(reading)), step.text) << step.nowMs;
    }
    reading.paused = false;
    reading.behindMs = 60000;
    EXPECT_EQ(Texts(watch.Tick(reading)), " -01:00");
    // The tick in between ended the first pause, so this one must count from its own start: 42100
    // - 100 gives 42 s.
    reading.paused = true;
    reading.behindMs = 0;  // paused at live
    reading.nowMs = 100;
    EXPECT_EQ(Texts(watch.Tick(reading)), "");
    reading.nowMs = 42100;
    EXPECT_EQ(Texts(watch.Tick(reading)), " -00:42");
}

TEST(TimeshiftWatchTest, ARecordingThatEndsByItselfIsReportedOnceAndOneEndedByTheViewerNot)
{
    struct Case {
        std::optional<int64_t> stateAfter;
        int message;
    };
    const std::vector<Case> cases = {
        {2, kMessageRecordingDiskFull},   {3, kMessageRecordingCannotCreate},
        {4, kMessageRecordingExists},     {5, kMessageRecordingWriteError},
        {0, 0},
        {std::nullopt, 0},  // the filter went with a channel switch
    };
    for (const Case& c : cases) {
        TimeshiftWatch watch;
        watch.RecordingStarted("C:\\Videos\\Vistrel\\Das Erste 2026-12-18 09-00.mpg");
        TimeshiftReading reading;
        reading.recordState = 1;
        EXPECT_EQ(watch.Tick(reading).endedMessage, 0);
        EXPECT_TRUE(watch.Recording());
        // States 0 and no state end the recording silently; 2 to 5 each bring their own message.
        reading.recordState = c.stateAfter;
        const TimeshiftTick ended = watch.Tick(reading);
        EXPECT_EQ(ended.endedMessage, c.message);
        if (c.message) {
            // The reading carries no path, so this must be the one given to RecordingStarted.
            EXPECT_EQ(ended.endedPath, "C:\\Videos\\Vistrel\\Das Erste 2026-12-18 09-00.mpg");
        }
        EXPECT_FALSE(watch.Recording());
        EXPECT_EQ(watch.Tick(reading).endedMessage, 0) << "said once";
    }

    TimeshiftWatch stopped;
    stopped.RecordingStarted("a.mpg");
    // Stopping first makes the watch forget the recording, so the error state below has nothing to
    // report on.
    stopped.RecordingStopped();
    TimeshiftReading reading;
    reading.recordState = 5;  // what the filter still says of an earlier end
    EXPECT_EQ(stopped.Tick(reading).endedMessage, 0);
}

TEST(TimeshiftWatchTest, TheStoresShortRoomIsSaidOnceForAWhile)
{
    TimeshiftWatch watch;
    TimeshiftReading reading;
    reading.behindMs = 0;
    for (int64_t keeping : {0, 1, 2}) {
        reading.keeping = keeping;
        EXPECT_EQ(watch.Tick(reading).noteId, 0) << keeping;
    }
    reading.keeping = 3;
    // The note stays for kStoreNoteTicks ticks and then goes, although the store still reports 3.
    for (int tick = 0; tick < kStoreNoteTicks; ++tick) {
        EXPECT_EQ(watch.Tick(reading).noteId, kTextStoreShort) << tick;
    }
    EXPECT_EQ(watch.Tick(reading).noteId, 0);
    // Leaving state 3 and coming back must not bring the same note again.
    reading.keeping = 1;  // a new stream after a switch
    watch.Tick(reading);
    reading.keeping = 3;
    EXPECT_EQ(watch.Tick(reading).noteId, 0) << "once in a run";
    reading.keeping = 4;
    EXPECT_EQ(watch.Tick(reading).noteId, kTextStoreNoRoom);
    reading.keeping = 5;
    EXPECT_EQ(watch.Tick(reading).noteId, kTextStoreFailed) << "a new reason is said at once";
}

}  // namespace
}  // namespace satlyx::viewer
