#pragma once
// Local calendar time as the guide and the timer editor use it: Unix seconds to the local date and
// time with daylight saving, and back with the daylight-saving state found automatically. The
// clock and the time zone sit behind one interface so that tests can fix "now" and the zone.

#include <cstdint>
#include <optional>

namespace satlyx::viewer {

struct CalendarTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 0 = Sunday; filled by conversions from Unix time, ignored going back

    bool operator==(const CalendarTime&) const = default;
};

class LocalTime {
   public:
    virtual ~LocalTime() = default;
    // The current Unix time in seconds.
    virtual int64_t Now() = 0;
    // The local date and time of a Unix time; nullopt when the platform cannot convert it.
    virtual std::optional<CalendarTime> ToLocal(int64_t unixTime) = 0;
    // The Unix time of a local date and time (seconds and weekday as given are used as the C
    // library's mktime uses them, with the daylight-saving state determined automatically);
    // nullopt when it cannot be represented.
    virtual std::optional<int64_t> FromLocal(const CalendarTime& local) = 0;
};

// The process's own clock and time zone (the TZ variable natively, the system's zone on Windows).
LocalTime& SystemLocalTime();

}  // namespace satlyx::viewer
