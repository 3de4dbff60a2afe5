/*
 * Combines the kind's bits, the viewer's own flag and the weekday flags into one value by OR.
 */
#include "viewer/guide/timer_type.h"

#include <cstddef>

namespace satlyx::viewer {

namespace {

constexpr std::array<uint32_t, kTimerKindCount> kKindBits = {0x0C, 0x20004, 0x02};
// Indexed like WeekdayFlags, Monday first. The bits rise through Saturday, but Sunday's lies below
// Monday's, so a shift by index would not work.
constexpr std::array<uint32_t, 7> kWeekdayBits = {0x100000, 0x200000, 0x400000, 0x800000,
                                                  0x1000000, 0x2000000, 0x80000};

}  // namespace

bool AnyWeekday(const WeekdayFlags& weekdays)
{
    for (bool day : weekdays) {
        if (day) return true;
    }
    return false;
}

uint32_t TimerType(int kindIndex, const WeekdayFlags& weekdays)
{
    // Keeps the table lookup in range.
    if (kindIndex < 0 || kindIndex >= kTimerKindCount) kindIndex = 0;
    uint32_t type = kKindBits[static_cast<std::size_t>(kindIndex)] | kTimerAddedByViewer;
    if (AnyWeekday(weekdays)) type |= kTimerRepeatsOnWeekdays;
    for (std::size_t day = 0; day < weekdays.size(); ++day) {
        if (weekdays[day]) type |= kWeekdayBits[day];
    }
    // Kind 0 with only Monday checked gives 0x0C | 0x20 | 0x40000 | 0x100000 = 0x14002C.
    return type;
}

}  // namespace satlyx::viewer
