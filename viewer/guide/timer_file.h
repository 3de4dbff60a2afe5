#pragma once
// The receiver's timer file "/config/mirado/timer.epl": the six lines of an entry the viewer adds,
// and the overlap check over the entries already there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace satlyx::viewer {

inline constexpr std::string_view kTimerFilePath = "/config/mirado/timer.epl";
inline constexpr std::string_view kLocalTimerFileName = "timer.epl";

struct NewTimer {
    std::string reference;  // the service being watched
    std::string title;      // the event's title as shown (ANSI code page)
    std::string eventId;    // four hexadecimal characters
    uint32_t type = 0;      // TimerType
    int64_t begin = 0;      // Unix seconds
    int64_t duration = 0;   // seconds
};

// The six lines of the entry, each ended by CR LF, the title converted to UTF-8. A line break
// inside the reference or the title becomes a blank, so that neither can add lines of its own.
// nullopt when the entry must not be written: no known service (empty or the placeholder
// reference) or an identifier that is not four hexadecimal digits.
std::optional<std::string> FormatTimerEntry(const NewTimer& timer);

// Whether a timer from `begin` to `end` overlaps an entry of the file: each line holding
// "#TIME_BEGIN " gives a begin, and a "#DURATION " on the very next line its duration. An entry
// that ends exactly when the new one starts (or starts when it ends) does not overlap.
bool TimerOverlapsFile(std::string_view fileText, int64_t begin, int64_t end);

}  // namespace satlyx::viewer
