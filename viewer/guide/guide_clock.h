#pragma once
// The clock line of the guide overview and the stepping between its entries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/guide/local_time.h"

namespace satlyx::viewer {

// String-table id of a weekday's abbreviation: 405 "So" for Sunday (0) to 411 "Sa".
int WeekdayTextId(int weekday);

// "%s, %.2d.%.2d.%.4d - %.2d:%.2d:%.2d": weekday, day, month, year, hour, minute, second.
std::string ClockText(const CalendarTime& now, std::string_view weekday);

// The entry `step` places from `selected` in a list of `count` entries; nullopt past either end
// (the buttons do nothing there).
std::optional<size_t> NeighbourEntry(size_t selected, size_t count, int step);

}  // namespace satlyx::viewer
