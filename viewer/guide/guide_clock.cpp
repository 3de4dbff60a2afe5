/*
 * Builds the clock line and its weekday text id, and steps through a list without wrapping round
 * at its ends.
 */
#include "viewer/guide/guide_clock.h"

#include <cstdio>

namespace satlyx::viewer {

int WeekdayTextId(int weekday)
{
    // The second modulo brings negative values into 0..6 as well: -1 becomes 6 and gives 411.
    return 405 + ((weekday % 7) + 7) % 7;
}

std::string ClockText(const CalendarTime& now, std::string_view weekday)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.*s, %.2d.%.2d.%.4d - %.2d:%.2d:%.2d",
                  static_cast<int>(weekday.size()), weekday.data(), now.day, now.month, now.year,
                  now.hour, now.minute, now.second);
    return text;
}

std::optional<size_t> NeighbourEntry(size_t selected, size_t count, int step)
{
    if (selected >= count) return std::nullopt;
    // Checked before subtracting, since size_t would wrap: from entry 2, step -3 gives nullopt and
    // step -2 gives entry 0.
    if (step < 0 && selected < static_cast<size_t>(-step)) return std::nullopt;
    size_t next = step < 0 ? selected - static_cast<size_t>(-step) : selected + step;
    if (next >= count) return std::nullopt;
    return next;
}

}  // namespace satlyx::viewer
