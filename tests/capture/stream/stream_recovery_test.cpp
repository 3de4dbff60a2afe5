/*
 * Checks when a broken stream is retried or abandoned, and what counts as a break. Times are
 * passed in as plain millisecond values, so no test waits. The schedule is driven through breaks,
 * failed attempts and a recovery; the watch is asked about closed connections and silence at
 * chosen moments.
 */
#include "capture/stream/stream_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::capture {
namespace {

TEST(ReconnectSchedule, BacksOffToEverySecondAndGivesUpAfterFifteen)
{
    ReconnectSchedule schedule;
    const uint32_t broke = 0xFFFFF000u;  // across the clock's wrap
    schedule.Break(broke);
    std::vector<uint32_t> attemptsAt;
    uint32_t now = broke;
    while (!schedule.GaveUp(now)) {
        if (schedule.AttemptDue(now)) {
            attemptsAt.push_back(now - broke);
            schedule.AttemptFailed(now);
        }
        // Steps of 10 ms land exactly on each due time and on the give-up limit, so the
        // comparisons can be exact. The clock wraps 4096 ms after the break, between the attempts
        // at 3500 and 4500.
        now += 10;
    }
    EXPECT_EQ(attemptsAt, (std::vector<uint32_t>{500, 1500, 2500, 3500, 4500, 5500, 6500, 7500,
                                                 8500, 9500, 10500, 11500, 12500, 13500, 14500}));
    EXPECT_EQ(now - broke, ReconnectSchedule::kGiveUpMs);
}

TEST(ReconnectSchedule, ABreakDuringRecoveryIsAFailedAttemptAndARecoveryStartsAfresh)
{
    ReconnectSchedule schedule;
    schedule.Break(1000);
    EXPECT_FALSE(schedule.AttemptDue(1499));
    EXPECT_TRUE(schedule.AttemptDue(1500));
    // The streams opened, but broke again before they delivered.
    schedule.Break(1600);
    EXPECT_EQ(schedule.Attempts(), 1u);
    // The next attempt comes 1000 ms after the second break, but giving up still counts from the
    // first: 1000 + 15000 = 16000.
    EXPECT_EQ(schedule.NextAttemptMs(), 2600u);
    EXPECT_TRUE(schedule.GaveUp(16000));

    schedule.Recovered();
    EXPECT_FALSE(schedule.Broken());
    EXPECT_FALSE(schedule.GaveUp(16000));
    schedule.Break(20000);
    EXPECT_EQ(schedule.NextAttemptMs(), 20500u);
    EXPECT_FALSE(schedule.GaveUp(34999));
    EXPECT_TRUE(schedule.GaveUp(35000));
}

TEST(StreamWatch, FindsClosedConnectionsAndSilenceOnTheOpenStreamsOnly)
{
    StreamWatch watch(true, false, 100);
    EXPECT_EQ(watch.Find(false, true, 100), StreamBreak::None);  // audio is not streamed
    EXPECT_EQ(watch.Find(true, false, 100), StreamBreak::ConnectionClosed);
    // Before any data arrives, silence is measured from the opening time, 100.
    EXPECT_EQ(watch.Find(false, false, 100 + kSilenceLimitMs - 1), StreamBreak::None);
    EXPECT_EQ(watch.Find(false, false, 100 + kSilenceLimitMs), StreamBreak::Silence);

    watch.video.Delivered(2000);
    EXPECT_TRUE(watch.AllDeliveredSinceOpen());
    EXPECT_EQ(watch.Find(false, false, 4000), StreamBreak::None);
    // Opened again: silence counts from there, and the stream has to deliver anew.
    watch.Reopened(9000);
    EXPECT_FALSE(watch.AllDeliveredSinceOpen());
    EXPECT_EQ(watch.Find(false, false, 9000 + kSilenceLimitMs - 1), StreamBreak::None);
}

}  // namespace
}  // namespace satlyx::capture
