/*
 * Cuts the page into two consecutive pieces, one per event, and reads a row from each. EventEnd
 * finds where a piece stops; ReadRow then searches that piece alone, moving a position forward
 * from start time to duration to name. Whatever cannot be found or converted leaves the row's
 * placeholder, so an empty or damaged page still yields two rows.
 */
#include "viewer/guide/now_next.h"

#include <cstdio>

#include "viewer/receiver/hex_number.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kStart = "start_time=";
constexpr std::string_view kDuration = "duration=";
constexpr std::string_view kNameOpen = "<event_name>";
constexpr std::string_view kNameClose = "</event_name>";
constexpr size_t kSecondsPerMinute = 60;

// The end of the event that starts at `from`: past its "</event_name>", but no further than the
// start of a second event's "start_time=".
size_t EventEnd(std::string_view eit, size_t from)
{
    size_t end = eit.find(kNameClose, from);
    // Without a closing tag the event runs to the end of the page, unless another start time cuts
    // it below.
    end = end == std::string_view::npos ? eit.size() : end + kNameClose.size();
    size_t start = eit.find(kStart, from);
    if (start != std::string_view::npos) {
        // If the first event has no name, the closing tag found above belongs to the second event;
        // the second "start_time=" comes before it and wins.
        size_t another = eit.find(kStart, start + kStart.size());
        if (another != std::string_view::npos && another < end) end = another;
    }
    return end;
}

NowNextRow ReadRow(std::string_view event, LocalTime& time)
{
    NowNextRow row;
    size_t at = 0;
    size_t found = event.find(kStart, at);
    if (found != std::string_view::npos) {
        // The position moves on even when the number is unreadable, so the duration is looked for
        // only after this label.
        at = found + kStart.size();
        auto start = ReadHexNumber(event.substr(at));
        auto local = start ? time.ToLocal(static_cast<int64_t>(*start)) : std::nullopt;
        if (local) {
            char text[16];
            std::snprintf(text, sizeof text, "%.2d:%.2d", local->hour, local->minute);
            row.start = text;
        }
    }
    found = event.find(kDuration, at);
    if (found != std::string_view::npos) {
        at = found + kDuration.size();
        // Whole minutes, rounded down: 5400 and 5459 seconds both give "90 min".
        if (auto seconds = ReadHexNumber(event.substr(at)))
            row.duration = std::to_string(*seconds / kSecondsPerMinute) + " min";
    }
    size_t open = event.find(kNameOpen, at);
    // With no opening tag, close becomes npos too, so one test covers both tags.
    size_t close = open == std::string_view::npos ? open : event.find(kNameClose, open);
    if (close != std::string_view::npos) {
        std::string_view title = event.substr(open + kNameOpen.size(), close - open - kNameOpen.size());
        row.title = std::string(title.substr(0, kNowNextTitleRoom));
    }
    return row;
}

}  // namespace

NowNext ParseNowNext(std::string_view eit, LocalTime& time)
{
    NowNext result;
    size_t end = EventEnd(eit, 0);
    result.now = ReadRow(eit.substr(0, end), time);
    std::string_view rest = eit.substr(end);
    // EventEnd never exceeds the text's size, so both substr calls stay in range; an empty rest
    // gives a row of placeholders.
    result.next = ReadRow(rest.substr(0, EventEnd(rest, 0)), time);
    return result;
}

}  // namespace satlyx::viewer
