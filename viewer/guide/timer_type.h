#pragma once
// The receiver's timer flags as the viewer sets them for a new timer.

#include <array>
#include <cstdint>

namespace satlyx::viewer {

// The kinds of the editor's drop-down list, in the order of strings 800, 801, 802.
enum class TimerKind : int { RecordToDisk = 0, RecordOverNetwork = 1, SwitchOnly = 2 };
inline constexpr int kTimerKindCount = 3;

// Weekday boxes in the order of the dialog: Mo, Di, Mi, Do, Fr, Sa, So.
using WeekdayFlags = std::array<bool, 7>;

inline constexpr uint32_t kTimerAddedByViewer = 0x20;
inline constexpr uint32_t kTimerRepeatsOnWeekdays = 0x40000;

// The kind's bits, 0x20, and for any checked weekday 0x40000 with the day bits. A kind index
// outside the list counts as recording to disk, the editor's first entry.
uint32_t TimerType(int kindIndex, const WeekdayFlags& weekdays);

bool AnyWeekday(const WeekdayFlags& weekdays);

}  // namespace satlyx::viewer
