/*
 * Checks the reminder, from the wait until a chosen clock time to the text that comes back when it
 * fires. DelayUntil picks today or tomorrow, ConfirmReminder uses it in At mode or takes plain
 * minutes in In mode, and reports a message id with a timer length. The Reminder object carries
 * the state between the calls: confirming sets it pending, cancelling or firing ends that.
 * BerlinAt fixes the present moment, so the waits can be stated to the second.
 */
#include "viewer/guide/reminder.h"

#include <gtest/gtest.h>

#include "berlin_time.h"

namespace satlyx::viewer {
namespace {

using testing::BerlinTime;

// Berlin's zone with "now" fixed.
class BerlinAt final : public LocalTime {
   public:
    explicit BerlinAt(int64_t now) : now_(now) {}
    int64_t Now() override { return now_; }
    // Goes through BerlinTime on each call, which sets the time zone again before converting.
    std::optional<CalendarTime> ToLocal(int64_t t) override { return BerlinTime().ToLocal(t); }
    std::optional<int64_t> FromLocal(const CalendarTime& c) override { return BerlinTime().FromLocal(c); }

   private:
    int64_t now_;
};

constexpr int64_t kSummerEvening = 1719865815;   // 2024-07-01 22:30:15
constexpr int64_t kBeforeSpringNight = 1711834215;  // 2024-03-30 22:30:15, clocks go forward
constexpr int64_t kBeforeAutumnNight = 1729974615;  // 2024-10-26 22:30:15, clocks go back
constexpr int64_t kSpringNight = 1711845000;        // 2024-03-31 01:30:00

TEST(ReminderTest, DelaysUntilAClockTime)
{
    struct Case {
        const char* label;
        int64_t now;
        ClockTime chosen;
        bool tomorrow;
        bool isNow;
        int64_t seconds;
    };
    // From 22:30:15 to 22:29 the next day is 86,400 - 75 = 86,325 s. Over the spring night 3,600 s
    // are missing, over the autumn night 3,600 s are added, so tomorrow has to be found on the
    // calendar and not by adding 24 hours.
    const Case cases[] = {
        {"a minute ago: tomorrow", kSummerEvening, {22, 29}, true, false, 86'325},
        {"the next minute", kSummerEvening, {22, 31}, false, false, 45},
        {"the current minute", kSummerEvening, {22, 30}, false, true, -15},
        {"tomorrow after the spring change is an hour shorter", kBeforeSpringNight, {22, 29}, true,
         false, 82'725},
        {"tomorrow after the autumn change is an hour longer", kBeforeAutumnNight, {22, 29}, true,
         false, 89'925},
        {"across the skipped hour", kSpringNight, {3, 30}, false, false, 3'600},
    };
    for (const Case& c : cases) {
        BerlinAt time(c.now);
        auto delay = DelayUntil(c.chosen, time);
        ASSERT_TRUE(delay.has_value()) << c.label;
        EXPECT_EQ(delay->tomorrow, c.tomorrow) << c.label;
        // The current minute began 15 s ago, so its delay is negative; isNow has to be looked at
        // before the seconds are used for a timer.
        EXPECT_EQ(delay->isNow, c.isNow) << c.label;
        EXPECT_EQ(delay->seconds, c.seconds) << c.label;
    }
}

TEST(ReminderTest, ConfirmCancelAndFire)
{
    BerlinAt time(kSummerEvening);
    Reminder reminder;
    EXPECT_EQ(reminder.message, ">>> ? <<<");

    // Zero minutes and the current minute are refused; nothing is pending.
    ReminderConfirm zero = ConfirmReminder(reminder, ReminderMode::In, 0, {}, "x", time);
    EXPECT_FALSE(zero.started);
    EXPECT_EQ(zero.messageId, 1204);
    ReminderConfirm now = ConfirmReminder(reminder, ReminderMode::At, 5, {22, 30}, "x", time);
    EXPECT_FALSE(now.started);
    EXPECT_EQ(now.messageId, 1200);
    EXPECT_FALSE(reminder.pending);
    // Nothing is pending after two refusals, so there is nothing to cancel and the result is
    // false.
    EXPECT_FALSE(CancelReminder(reminder));

    ReminderConfirm in = ConfirmReminder(reminder, ReminderMode::In, 9999, {}, "%s%n %d", time);
    EXPECT_TRUE(in.started);
    EXPECT_EQ(in.messageId, 1201);
    EXPECT_EQ(in.firstArgument, 9999);
    // 9999 minutes times 60,000 ms; the product still fits an unsigned 32-bit timer value.
    EXPECT_EQ(in.timerMs, 599'940'000u);
    EXPECT_TRUE(reminder.pending);

    ReminderConfirm at = ConfirmReminder(reminder, ReminderMode::At, 5, {22, 29}, "Tatort", time);
    // 22:29 has passed, so the message is the one for tomorrow, 1205; 22:31 is still ahead today
    // and gives 1202.
    EXPECT_EQ(at.messageId, 1205);
    EXPECT_EQ(at.firstArgument, 22);
    EXPECT_EQ(at.secondArgument, 29);
    EXPECT_EQ(at.timerMs, 86'325'000u);
    EXPECT_EQ(ConfirmReminder(reminder, ReminderMode::At, 5, {22, 31}, "Tatort", time).messageId, 1202);
    // Confirming again while a reminder is pending replaces its time, without a cancel in between.
    EXPECT_EQ(reminder.time, (ClockTime{22, 31}));

    EXPECT_TRUE(CancelReminder(reminder));
    EXPECT_FALSE(reminder.pending);
    EXPECT_EQ(reminder.time, std::nullopt);
    // Cancelling removes the time but keeps the chosen mode.
    EXPECT_EQ(reminder.mode, ReminderMode::At);

    // The text comes back as typed, placeholders and all, cut to its room.
    ConfirmReminder(reminder, ReminderMode::In, 1, {}, "%s%n %d" + std::string(300, 'x'), time);
    std::string fired = FireReminder(reminder);
    EXPECT_EQ(fired.size(), 255u);
    // The user's text is data and not a format string: taken as one, %s and %n would reach for
    // arguments that nobody passed.
    EXPECT_EQ(fired.substr(0, 7), "%s%n %d");
    EXPECT_FALSE(reminder.pending);
}

}  // namespace
}  // namespace satlyx::viewer
