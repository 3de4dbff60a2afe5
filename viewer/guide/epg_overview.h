#pragma once
// The programme guide overview: the query for the receiver's CurrentEpg request and the list the
// reply gives (event identifier, date, start time and title per entry).

#include <string>
#include <string_view>
#include <vector>

namespace satlyx::viewer {

inline constexpr std::string_view kEpgNotReadyMarker = "epg not ready yet";
inline constexpr int kTitleColumnWidth = 265;
inline constexpr int kWideTitleColumnWidth = 281;
// Below this many entries the list shows no scroll bar and the title column takes its room.
inline constexpr size_t kEntriesForNarrowTitle = 20;
// Room of the title (a 256-byte field less its terminator).
inline constexpr size_t kGuideTitleRoom = 255;

struct EpgOverviewEntry {
    std::string eventId;  // the four characters after "ID: ", unchecked
    std::string date;
    std::string start;
    std::string title;
};

struct EpgOverview {
    bool notReady = false;  // the receiver has no guide for the service (message 400)
    std::vector<EpgOverviewEntry> entries;
};

// The CurrentEpg query: the service reference while a transponder channel plays with its own
// packet identifiers, else empty (the receiver answers for its current service).
std::string EpgQueryFor(int transponderVideoPid, int transponderAudioPid,
                        std::string_view streamReference);

// The entries of a CurrentEpg reply. Span texts are converted with DecodeReceiverText; an entry
// without its span or its "</span>" ends the list.
EpgOverview ParseEpgOverview(std::string_view reply);

int TitleColumnWidthFor(size_t entryCount);

// Whether a text is an event identifier that may go into a request or the timer file: exactly
// four hexadecimal digits.
bool IsEventId(std::string_view text);

}  // namespace satlyx::viewer
