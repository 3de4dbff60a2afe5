#include "viewer/guide/epg_overview.h"

#include "viewer/receiver/receiver_text.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kIdMarker = "ID: ";
constexpr std::string_view kSpanMarker = "<span class=\"epg\">";
constexpr std::string_view kSpanEnd = "</span>";
constexpr size_t kIdLength = 4;
// The span is looked for from here on, counted from the start of "ID: ".
constexpr size_t kSpanSearchOffset = 12;
// The title starts at this offset of the span text ("dd.mm - hh:mm ").
constexpr size_t kTitleOffset = 14;

// Words separated by runs of spaces, as strtok splits them.
std::vector<std::string_view> Words(std::string_view text, size_t count)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (words.size() < count) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    words.resize(count);
    return words;
}

}  // namespace

std::string EpgQueryFor(int transponderVideoPid, int transponderAudioPid,
                        std::string_view streamReference)
{
    if (transponderVideoPid != 0 || transponderAudioPid != 0) return std::string(streamReference);
    return {};
}

EpgOverview ParseEpgOverview(std::string_view reply)
{
    // A zero byte ends the reply as it ends the C-string searches of the receiver's pages.
    reply = reply.substr(0, reply.find('\0'));
    EpgOverview overview;
    if (reply.find(kEpgNotReadyMarker) != std::string_view::npos) {
        overview.notReady = true;
        return overview;
    }
    size_t from = 1;
    while (from < reply.size()) {
        size_t id = reply.find(kIdMarker, from);
        if (id == std::string_view::npos) break;
        size_t idText = id + kIdMarker.size();
        if (idText + kIdLength >= reply.size()) break;
        if (id + kSpanSearchOffset > reply.size()) break;
        size_t span = reply.find(kSpanMarker, id + kSpanSearchOffset);
        if (span == std::string_view::npos) break;
        size_t textStart = span + kSpanMarker.size();
        // From the end of the marker, so that an empty span ends at its own "</span>" rather
        // than at the next entry's.
        size_t spanEnd = reply.find(kSpanEnd, textStart);
        if (spanEnd == std::string_view::npos) break;

        EpgOverviewEntry entry;
        entry.eventId = std::string(reply.substr(idText, kIdLength));
        std::string text = DecodeReceiverText(reply.substr(textStart, spanEnd - textStart));
        auto words = Words(text, 3);
        entry.date = std::string(words[0]);
        entry.start = std::string(words[2]);
        if (text.size() > kTitleOffset) entry.title = text.substr(kTitleOffset, kGuideTitleRoom);
        overview.entries.push_back(std::move(entry));
        from = spanEnd + 1;
    }
    return overview;
}

int TitleColumnWidthFor(size_t entryCount)
{
    return entryCount < kEntriesForNarrowTitle ? kWideTitleColumnWidth : kTitleColumnWidth;
}

bool IsEventId(std::string_view text)
{
    if (text.size() != kIdLength) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace satlyx::viewer
