#pragma once
// Local time in Europe/Berlin for tests of daylight saving, and a clock whose conversions fail.

#include <cstdlib>
#include <ctime>

#include "viewer/guide/local_time.h"

namespace satlyx::viewer::testing {

inline LocalTime& BerlinTime()
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    return SystemLocalTime();
}

class UnconvertibleTime final : public LocalTime {
   public:
    int64_t Now() override { return 0; }
    std::optional<CalendarTime> ToLocal(int64_t) override { return std::nullopt; }
    std::optional<int64_t> FromLocal(const CalendarTime&) override { return std::nullopt; }
};

}  // namespace satlyx::viewer::testing
