/*
 * Turns the dialog's choice into a timer wait and keeps track of whether a reminder is pending.
 * ConfirmReminder stores the input first, then works out the wait, from the minutes directly or
 * through DelayUntil for a clock time, and sets pending only once nothing has refused it.
 * CancelReminder and FireReminder both end the pending state and drop the clock time, leaving
 * mode, minutes and message for the next opening.
 */
#include "viewer/guide/reminder.h"

#include <algorithm>

namespace satlyx::viewer {

namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr uint32_t kMsPerMinute = 60'000;
constexpr uint32_t kMsPerSecond = 1'000;

bool Earlier(ClockTime a, ClockTime b)
{
    return a.hour < b.hour || (a.hour == b.hour && a.minute < b.minute);
}

}  // namespace

std::optional<ReminderDelay> DelayUntil(ClockTime chosen, LocalTime& time)
{
    const int64_t now = time.Now();
    auto today = time.ToLocal(now);
    if (!today) return std::nullopt;
    ReminderDelay delay;
    ClockTime current{today->hour, today->minute};
    delay.isNow = chosen == current;
    // Compares hours and minutes only, so the current minute counts as today and is reported
    // through isNow instead.
    delay.tomorrow = Earlier(chosen, current);
    CalendarTime date = *today;
    if (delay.tomorrow) {
        // Tomorrow's date by way of today's noon, which a daylight-saving hour cannot move into
        // another day.
        CalendarTime noon = *today;
        noon.hour = 12;
        noon.minute = 0;
        noon.second = 0;
        auto noonTime = time.FromLocal(noon);
        // Across a one-hour change, noon plus 24 hours lands at 11:00 or 13:00, still on the next
        // date. Only the date is used from it.
        auto next = noonTime ? time.ToLocal(*noonTime + kSecondsPerDay) : std::nullopt;
        if (!next) return std::nullopt;
        date = *next;
    }
    CalendarTime target{date.year, date.month, date.day, chosen.hour, chosen.minute, 0, 0};
    auto targetTime = time.FromLocal(target);
    if (!targetTime) return std::nullopt;
    // The target has second 0, so the wait ends as the minute begins: at 22:30:20 with 07:15
    // chosen it is 31480 seconds, if no clock change lies between.
    delay.seconds = *targetTime - now;
    return delay;
}

ReminderConfirm ConfirmReminder(Reminder& reminder, ReminderMode mode, unsigned minutes,
                                ClockTime chosen, const std::string& message, LocalTime& time)
{
    ReminderConfirm result;
    reminder.minutes = std::min(minutes, kMaxReminderMinutes);
    reminder.message = message.substr(0, kReminderMessageRoom);
    reminder.mode = mode;
    if (mode == ReminderMode::In) {
        if (reminder.minutes == 0) {
            result.messageId = kMessageReminderZeroMinutes;
            return result;
        }
        // The cap of 9999 minutes gives 599,940,000 ms, which fits in 32 bits.
        result.timerMs = reminder.minutes * kMsPerMinute;
        result.messageId = kMessageReminderInMinutes;
        result.firstArgument = static_cast<int>(reminder.minutes);
    } else {
        reminder.time = chosen;
        auto delay = DelayUntil(chosen, time);
        // A failed conversion returns with started false and messageId 0.
        if (!delay) return result;
        // The target is the start of the current minute, so the wait would usually be zero or
        // negative; it must not reach the unsigned conversion below.
        if (delay->isNow) {
            result.messageId = kMessageReminderIsNow;
            return result;
        }
        result.timerMs = static_cast<uint32_t>(delay->seconds) * kMsPerSecond;
        result.messageId = delay->tomorrow ? kMessageReminderTomorrowAt : kMessageReminderAt;
        result.firstArgument = chosen.hour;
        result.secondArgument = chosen.minute;
    }
    result.started = true;
    reminder.pending = true;
    return result;
}

bool CancelReminder(Reminder& reminder)
{
    if (!reminder.pending) return false;
    reminder.pending = false;
    reminder.time.reset();
    return true;
}

std::string FireReminder(Reminder& reminder)
{
    reminder.time.reset();
    reminder.pending = false;
    return reminder.message;
}

}  // namespace satlyx::viewer
