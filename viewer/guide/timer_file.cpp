/*
 * Writes and reads the text form of timer entries. FormatTimerEntry builds one entry after
 * checking its reference and identifier, passing the free text through OneLine. TimerOverlapsFile
 * walks an existing file with LineReader, pairs each begin it finds with the duration on the
 * following line, and stops at the first overlap.
 */
#include "viewer/guide/timer_file.h"

#include <cstdint>

#include "common/text/ansi_text.h"
#include "viewer/guide/epg_overview.h"
#include "viewer/guide/event_details.h"
#include "viewer/receiver/stream_info.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kBeginMarker = "#TIME_BEGIN ";
constexpr std::string_view kDurationMarker = "#DURATION ";

std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        // CR and LF are replaced one by one, so a CR LF pair becomes two blanks.
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
}

// Lines as the C library's text mode reads them, without their LF.
class LineReader {
   public:
    explicit LineReader(std::string_view text) : text_(text) {}
    std::optional<std::string_view> Next()
    {
        if (at_ >= text_.size()) return std::nullopt;
        size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(at_, end - at_);
        // Steps over the LF. After a last line without one, this lies past the end, which the test
        // at the top treats as finished.
        at_ = end + 1;
        return line;
    }

   private:
    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

std::optional<std::string> FormatTimerEntry(const NewTimer& timer)
{
    if (timer.reference.empty() || timer.reference == kReferencePlaceholder) return std::nullopt;
    // Must come before std::stoi, which throws on text that is not a number.
    if (!IsEventId(timer.eventId)) return std::nullopt;
    // The file holds the identifier in decimal: "01A3" is written as 419.
    int eventId = std::stoi(timer.eventId, nullptr, 16);
    std::string entry;
    entry += "#SERVICE: " + OneLine(timer.reference) + "\r\n";
    // The receiver keeps its file in UTF-8; the title is the shown one, in the code page.
    entry += "#DESCRIPTION: /" + OneLine(text::AnsiToUtf8(timer.title)) + "\r\n";
    entry += "#EVENT_ID " + std::to_string(eventId) + "\r\n";
    // Written as a signed 32-bit number, so a type with the top bit set would appear negative.
    entry += "#TYPE " + std::to_string(static_cast<int32_t>(timer.type)) + "\r\n";
    entry += "#TIME_BEGIN " + std::to_string(timer.begin) + "\r\n";
    entry += "#DURATION " + std::to_string(timer.duration) + "\r\n";
    return entry;
}

bool TimerOverlapsFile(std::string_view fileText, int64_t begin, int64_t end)
{
    LineReader lines(fileText);
    while (auto line = lines.Next()) {
        size_t at = line->find(kBeginMarker);
        if (at == std::string_view::npos) continue;
        int64_t oldBegin = LeadingInteger(line->substr(at + kBeginMarker.size()));
        auto next = lines.Next();
        if (!next) break;
        size_t durationAt = next->find(kDurationMarker);
        // A begin without a duration on the next line is skipped and cannot cause an overlap.
        if (durationAt == std::string_view::npos) continue;
        int64_t oldDuration = LeadingInteger(next->substr(durationAt + kDurationMarker.size()));
        int64_t oldEnd = 0;
        // Numbers from the file can be so large that their sum overflows int64_t, which is
        // undefined for plain addition; the end is then held at the nearest limit.
        if (__builtin_add_overflow(oldBegin, oldDuration, &oldEnd)) {
            oldEnd = oldDuration > 0 ? INT64_MAX : INT64_MIN;
        }
        // The strict comparisons let timers touch: with an old entry from 1000 to 1600, a new one
        // from 1600 to 2000 passes, while one from 1599 overlaps.
        if (begin < oldEnd && oldBegin < end) return true;
    }
    return false;
}

}  // namespace satlyx::viewer
