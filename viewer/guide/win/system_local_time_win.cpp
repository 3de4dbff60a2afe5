/*
 * Implements LocalTime on Windows, converting between Unix seconds and local calendar fields by
 * way of FILETIME ticks. Values outside the accepted ranges, and conversions the system refuses,
 * come back as nullopt. The one shared instance holds no data of its own.
 */
#include <windows.h>

#include "viewer/guide/local_time.h"

namespace satlyx::viewer {
namespace {

// 100 ns intervals between 1 January 1601 and 1 January 1970.
constexpr int64_t kUnixEpochAsFileTime = 116'444'736'000'000'000LL;
constexpr int64_t kTicksPerSecond = 10'000'000;

// Through the system's own time-zone rules rather than the C runtime, which would read a TZ
// variable meant for the Unix side under Wine.
class WindowsLocalTime final : public LocalTime {
   public:
    int64_t Now() override
    {
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        // Whole seconds: 15,000,000 ticks past the Unix epoch give 1, the half second being
        // dropped.
        return (TicksOf(now) - kUnixEpochAsFileTime) / kTicksPerSecond;
    }

    std::optional<CalendarTime> ToLocal(int64_t unixTime) override
    {
        // The bounds also keep the arithmetic below inside 64 bits; the largest product is about
        // 3.3e17.
        if (unixTime < 0 || unixTime > 32'503'680'000LL) return std::nullopt;
        int64_t ticks = unixTime * kTicksPerSecond + kUnixEpochAsFileTime;
        // FILETIME holds the tick count as two 32-bit halves. A unixTime of 0 gives exactly the
        // epoch constant, which converts to midnight UTC on 1 January 1970.
        FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME utc, local;
        if (!::FileTimeToSystemTime(&file, &utc) ||
            !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
            return std::nullopt;
        }
        return CalendarTime{local.wYear, local.wMonth,  local.wDay,      local.wHour,
                            local.wMinute, local.wSecond, local.wDayOfWeek};
    }

    std::optional<int64_t> FromLocal(const CalendarTime& c) override
    {
        // Checked before the casts to WORD, where a negative or oversized number would wrap. A day
        // such as 31 February passes here and is refused by the system calls below.
        if (c.year < 1970 || c.year > 30000 || c.month < 1 || c.month > 12 || c.day < 1 ||
            c.day > 31 || c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 ||
            c.second < 0 || c.second > 59) {
            return std::nullopt;
        }
        // The weekday stays 0, as the conversion to FILETIME ignores it.
        SYSTEMTIME local{};
        local.wYear = static_cast<WORD>(c.year);
        local.wMonth = static_cast<WORD>(c.month);
        local.wDay = static_cast<WORD>(c.day);
        local.wHour = static_cast<WORD>(c.hour);
        local.wMinute = static_cast<WORD>(c.minute);
        local.wSecond = static_cast<WORD>(c.second);
        SYSTEMTIME utc;
        FILETIME file;
        if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
            !::SystemTimeToFileTime(&utc, &file)) {
            return std::nullopt;
        }
        return (TicksOf(file) - kUnixEpochAsFileTime) / kTicksPerSecond;
    }

   private:
    static int64_t TicksOf(const FILETIME& file)
    {
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
        return static_cast<int64_t>((static_cast<uint64_t>(file.dwHighDateTime) << 32) |
                                    file.dwLowDateTime);
    }
};

}  // namespace

LocalTime& SystemLocalTime()
{
    static WindowsLocalTime instance;
    return instance;
}

}  // namespace satlyx::viewer
