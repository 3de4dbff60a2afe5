#pragma once
// The quick guide's two rows: the current and the next event of the service being watched, read
// from the receiver's EIT page.

#include <string>
#include <string_view>

#include "viewer/guide/local_time.h"

namespace satlyx::viewer {

inline constexpr size_t kNowNextTitleRoom = 255;

struct NowNextRow {
    std::string start = "??:??";     // "%.2d:%.2d", local time
    std::string title = "?";
    std::string duration = "? min";  // "%d min"
    bool operator==(const NowNextRow&) const = default;
};

struct NowNext {
    NowNextRow now;
    NowNextRow next;
};

// Both rows from a converted EIT page. Each event is read only inside its own part of the page
// (up to the end of its "</event_name>", and never past the start of a further "start_time="),
// so a field an event lacks keeps its placeholder instead of taking the next event's value.
NowNext ParseNowNext(std::string_view eit, LocalTime& time);

}  // namespace satlyx::viewer
