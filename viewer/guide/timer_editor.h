#pragma once
// The rules of the timer editor: the times read from its pickers and the duration it shows.

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/guide/local_time.h"

namespace satlyx::viewer {

struct TimerTimes {
    int64_t begin = 0;
    int64_t end = 0;
    int64_t duration = 0;  // end - begin; 0 when either time has no Unix time
};

// Begin from the date of `beginDate` and the hour and minute of `beginTime` (seconds 0), as local
// time with the daylight-saving state found automatically; the end likewise.
TimerTimes ReadTimerTimes(const CalendarTime& beginDate, const CalendarTime& beginTime,
                          const CalendarTime& endDate, const CalendarTime& endTime,
                          LocalTime& clock);

// The minutes shown after "Aufnahmedauer:": signed, rounded toward zero.
std::string DurationMinutesText(int64_t durationSeconds);

}  // namespace satlyx::viewer
