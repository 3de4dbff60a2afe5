/*
 * Joins each picked date with its picked time, converts both to Unix time, and derives the
 * duration from the difference.
 */
#include "viewer/guide/timer_editor.h"

namespace satlyx::viewer {

namespace {

std::optional<int64_t> PickedTime(const CalendarTime& date, const CalendarTime& time,
                                  LocalTime& clock)
{
    CalendarTime local{date.year, date.month, date.day, time.hour, time.minute, 0, 0};
    return clock.FromLocal(local);
}

}  // namespace

TimerTimes ReadTimerTimes(const CalendarTime& beginDate, const CalendarTime& beginTime,
                          const CalendarTime& endDate, const CalendarTime& endTime,
                          LocalTime& clock)
{
    TimerTimes times;
    auto begin = PickedTime(beginDate, beginTime, clock);
    auto end = PickedTime(endDate, endTime, clock);
    // Both times or neither: if one conversion fails, all three fields stay 0.
    if (!begin || !end) return times;
    times.begin = *begin;
    times.end = *end;
    // Negative when the end lies before the begin; nothing is corrected here.
    times.duration = *end - *begin;
    return times;
}

std::string DurationMinutesText(int64_t durationSeconds)
{
    // Integer division drops the remainder, so 119 gives "1" and -90 gives "-1".
    return std::to_string(durationSeconds / 60);
}

}  // namespace satlyx::viewer
