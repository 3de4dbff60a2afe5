/*
 * Implements LocalTime with the C library's time functions, using the process's time zone.
 * SystemLocalTime hands out one shared object that holds no data of its own.
 */
#include <ctime>

#include "viewer/guide/local_time.h"

namespace satlyx::viewer {
namespace {

class PosixLocalTime final : public LocalTime {
   public:
    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }

    std::optional<CalendarTime> ToLocal(int64_t unixTime) override
    {
        const std::time_t t = static_cast<std::time_t>(unixTime);
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return std::nullopt;
        // The C library counts years from 1900 and months from 0; FromLocal reverses both shifts.
        return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                            tm.tm_min,         tm.tm_sec,     tm.tm_wday};
    }

    std::optional<int64_t> FromLocal(const CalendarTime& local) override
    {
        std::tm tm{};
        tm.tm_year = local.year - 1900;
        tm.tm_mon = local.month - 1;
        tm.tm_mday = local.day;
        tm.tm_hour = local.hour;
        tm.tm_min = local.minute;
        tm.tm_sec = local.second;
        // A negative value makes mktime decide whether daylight saving applies; 0 would declare
        // standard time and shift summer times by an hour.
        tm.tm_isdst = -1;
        std::time_t t = std::mktime(&tm);
        // -1 is also 23:59:59 on 31 December 1969 UTC, which the guide never meets.
        if (t == static_cast<std::time_t>(-1)) return std::nullopt;
        return static_cast<int64_t>(t);
    }
};

}  // namespace

LocalTime& SystemLocalTime()
{
    static PosixLocalTime instance;
    // Loads the zone from TZ at each call, because localtime_r is not required to do so itself.
    tzset();
    return instance;
}

}  // namespace satlyx::viewer
