/*
 * Turns the receiver's text about one guide event into the strings of a dialog and, in the same
 * pass, into the start values of the timer editor. The text is fetched and converted first, then
 * read line by line, with the first letter of a line choosing the field. Both results start out
 * blank, so a text that is cut short or lacks lines leaves placeholders, not data of an earlier
 * event. The start time must come before the duration, because the end time is worked out from
 * both.
 */
#include "viewer/guide/event_details.h"

#include <cstdio>
#include <limits>

#include "viewer/guide/epg_overview.h"
#include "viewer/receiver/receiver_text.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
// A line's value starts after the letter and two more characters ("B: ").
constexpr size_t kValueOffset = 3;

// Formats with two conversions simply leave the third number unused, which snprintf permits.
std::string Formatted(const char* format, int a, int b, int c = 0)
{
    char text[32];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::string HourMinute(const CalendarTime& t)
{
    return Formatted("%.2d:%.2d", t.hour, t.minute);
}

// Joins further text without a separator and drops what exceeds the room. With 10,230 bytes stored
// and 20 more arriving, only 9 are added to reach 10,239.
void AppendCut(std::string& to, std::string_view text, size_t room)
{
    if (to.size() >= room) return;
    to.append(text.substr(0, room - to.size()));
}

}  // namespace

int64_t LeadingInteger(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        int digit = text[at] - '0';
        // Tested before multiplying, as signed overflow is undefined. With 922337203685477580 read
        // so far, a further 7 just fits and gives the largest value, while an 8 is clamped.
        if (value > (kLimit - digit) / 10) {
            value = kLimit;
            break;
        }
        value = value * 10 + digit;
    }
    // The clamped value is the positive maximum, so its negation always fits.
    return negative ? -value : value;
}

std::optional<std::string> FetchEventDetails(ReceiverRequestEngine& engine,
                                             std::string_view eventId,
                                             std::string_view reference)
{
    if (!IsEventId(eventId)) return std::nullopt;
    auto reply = engine.SendReceiverRequest(RequestKind::EventEpg, eventId, reference);
    if (!reply) return std::nullopt;
    return DecodeReceiverText(reply->Text());
}

EventDetailsTexts ShowEventDetails(std::string_view text, LocalTime& clock,
                                   SelectedEvent& selected)
{
    // Whatever the text lacks must not be left from the event shown before.
    EventDetailsTexts shown = ShowNoEventDetails(selected);
    text = text.substr(0, text.find('\0'));
    size_t header = text.find(kHeaderEnd);
    // Without the blank line that ends the header there is no body to read, and the placeholders
    // are returned.
    if (header == std::string_view::npos) return shown;
    std::string_view body = text.substr(header + kHeaderEnd.size());

    std::optional<int64_t> begin;
    std::string timeText;
    bool firstLine = true;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        // The first line that is not empty is skipped whatever its letter, so it never fills a
        // field.
        if (firstLine) {
            firstLine = false;
            continue;
        }
        // The length test keeps substr within the line; a shorter line gives an empty value, which
        // LeadingInteger reads as 0.
        std::string_view value = line.size() > kValueOffset ? line.substr(kValueOffset) : "";
        switch (line[0]) {
            case 'B': {
                begin = LeadingInteger(value);
                // Cleared before the conversion, so that after a failed one a D line cannot join
                // its end time to the start of an earlier B line.
                timeText.clear();
                auto local = clock.ToLocal(*begin);
                if (!local) break;
                shown.date = Formatted("%.2d.%.2d.%.4d", local->day, local->month, local->year);
                timeText = HourMinute(*local) + " - ";
                selected.begin = *local;
                // The texts show only hours and minutes, and the selected event is kept to the
                // same whole minute.
                selected.begin.second = 0;
                break;
            }
            case 'D': {
                int64_t seconds = LeadingInteger(value);
                // Needs no start time, so it is shown even when the end cannot be worked out.
                // Whole minutes only: 5400 and 5430 both give "90 min".
                shown.duration = std::to_string(seconds / 60) + " min";
                if (!begin || timeText.empty()) break;
                int64_t endTime = 0;
                // A sum out of range has no local time either.
                if (__builtin_add_overflow(*begin, seconds, &endTime)) break;
                auto local = clock.ToLocal(endTime);
                if (!local) break;
                // A start at 20:15 local time with 5400 seconds gives "20:15 - 21:45". The end is
                // converted by itself, so a clock change during the event is taken into account.
                shown.times = timeText + HourMinute(*local);
                selected.end = *local;
                selected.end.second = 0;
                break;
            }
            case 'E':
                // Several E lines add up to one description, whereas a repeated N or T line
                // replaces the text before it.
                AppendCut(shown.description, value, kDescriptionRoom);
                break;
            case 'N':
                shown.title = std::string(value.substr(0, kEventTextRoom));
                selected.name = shown.title;
                break;
            case 'T':
                shown.shortText = std::string(value.substr(0, kEventTextRoom));
                selected.shortText = shown.shortText;
                break;
            default:
                break;
        }
    }
    return shown;
}

EventDetailsTexts ShowNoEventDetails(SelectedEvent& selected)
{
    selected.begin = {};
    selected.end = {};
    selected.name.clear();
    selected.shortText.clear();
    // The default member values of EventDetailsTexts supply the placeholders.
    return {};
}

}  // namespace satlyx::viewer
