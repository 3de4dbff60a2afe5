/*
 * Turns the bodies of control API replies into values: stream PIDs, picture format, channel
 * numbers, event text and receiver mode. The functions keep no state between calls; each reads the
 * view it is given, and ParseChannelList alone writes to an object of the caller's, the table.
 * Lines and numbers are picked out with the helpers of reply_text, where a missing line becomes ""
 * and so reads as 0. A missing body therefore gives the same kind of result as an empty one, not
 * an error.
 */
#include "capture/receiver/reply_parsers.h"

#include <cctype>

#include "capture/receiver/reply_text.h"

namespace satlyx::capture {

StreamPids ParsePids(std::optional<std::string_view> body)
{
    StreamPids pids;
    if (body) {
        pids.answered = !body->empty();
        pids.video = ReadDecimal(LineAt(*body, 0).value_or(""));
        pids.audio = ReadDecimal(LineAt(*body, 1).value_or(""));
    }
    return pids;
}

PictureInfo ParseStreamInfo(std::optional<std::string_view> body)
{
    PictureInfo info;
    if (body) {
        info.width = ReadDecimal(LineAt(*body, 0).value_or(""));
        info.height = ReadDecimal(LineAt(*body, 1).value_or(""));
        // Index 3 passes over the bit rate at index 2. The flag starts at 1, so only a fourth line
        // that is present and differs from "4:3" clears it.
        if (auto aspect = LineAt(*body, 3); aspect && *aspect != "4:3") {
            info.aspect4by3 = 0;
        }
    }
    return info;
}

int32_t ParseCurrentChannel(std::optional<std::string_view> body)
{
    if (!body) {
        return 0;
    }
    std::string_view text = *body;
    // The size check leaves a lone "\n" in place; it has no digits, so it still reads as 0.
    if (text.size() >= 2 && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return ReadDecimal(text);
}

void ParseChannelList(std::optional<std::string_view> body, ChannelTable& table)
{
    table.Clear();
    if (!body) {
        return;
    }
    std::string_view rest = *body;
    while (!rest.empty() && rest.front() != '\0') {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            break;  // the unterminated tail is not a line
        }
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        // The name follows the first space, but a space in the line's last place leaves no name.
        std::string_view name = line;
        if (!line.empty()) {
            // Leaving the last character out of the search gives "12 News HD" the name "News HD",
            // while "12" and "12 " find no space and keep the whole line as the name. An empty
            // line is added too, with number 0 and an empty name.
            size_t space = line.substr(0, line.size() - 1).find(' ');
            if (space != std::string_view::npos) {
                name = line.substr(space + 1);
            }
        }
        // When the table refuses an entry, the rest of the body is not read.
        if (!table.Add(ReadUnsigned(line), name)) {
            break;
        }
    }
}

namespace {

// Field index (0-based) of a line split at white space, empty when missing.
std::string_view Field(std::string_view line, size_t index)
{
    size_t i = 0;
    for (size_t field = 0;; ++field) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        // No characters were taken, so the line ended before the wanted field. Field 1 of "7 1000
        // 600 News" is "1000", and field 4 is empty.
        if (start == i) {
            return {};
        }
        if (field == index) {
            return line.substr(start, i - start);
        }
    }
}

}  // namespace

std::string ChooseCurrentEvent(std::optional<std::string_view> body, uint32_t nowSeconds)
{
    std::string out;
    std::string first;
    if (!body) {
        return out;
    }
    std::string_view text = *body;
    size_t lineStart = 0;
    size_t next = text.find('\n');
    // A line counts only when more than one character follows its line feed.
    while (next != std::string_view::npos && text.size() - (next + 1) > 1) {
        out = CutToField(text.substr(lineStart, next - lineStart), kTextField);
        // Remembers the first line that is not empty, as the fallback when no event matches.
        if (first.empty()) {
            first = out;
        }
        // Both numbers come from the cut text, and a missing field reads as 0. With start 1000 and
        // duration 600 the event is still chosen at 1600 but no longer at 1601.
        auto start = static_cast<uint32_t>(ReadDecimal(Field(out, 1)));
        auto duration = static_cast<uint32_t>(ReadDecimal(Field(out, 2)));
        if (static_cast<uint32_t>(start + duration) >= nowSeconds) {
            break;
        }
        // An empty out after the loop means that no line matched, so a rejected line must not stay
        // in it.
        out.clear();
        lineStart = next + 1;
        next = text.find('\n', lineStart);
    }
    return out.empty() ? first : out;
}

std::string ParseEventDetails(std::optional<std::string_view> body)
{
    if (!body || body->size() <= 1) {
        return {};
    }
    return CutToField(*body, kDetailsField);
}

ReceiverMode ParseModeStatus(std::optional<std::string_view> body)
{
    if (!body) {
        return ReceiverMode::Unknown;
    }
    std::string word;
    // White space is dropped wherever it stands, so "TV\r" becomes "tv".
    for (char c : LineAt(*body, 0).value_or("")) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (word == "tv") {
        return ReceiverMode::Tv;
    }
    if (word == "radio") {
        return ReceiverMode::Radio;
    }
    return ReceiverMode::Unknown;
}

}  // namespace satlyx::capture
