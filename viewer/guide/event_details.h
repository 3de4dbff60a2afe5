#pragma once
// The details of one guide event: fetched from the receiver, shown in the details dialog and kept
// as the selected event, which the timer editor starts from.

#include <optional>
#include <string>
#include <string_view>

#include "viewer/guide/local_time.h"
#include "viewer/receiver/request_engine.h"

namespace satlyx::viewer {

inline constexpr std::string_view kDatePlaceholder = "??.??.????";
inline constexpr std::string_view kTimesPlaceholder = "??:?? - ??:??";
inline constexpr std::string_view kDurationPlaceholder = "???? min";
// Rooms of the texts (their fields less the terminator); longer texts are cut.
inline constexpr size_t kEventTextRoom = 255;
inline constexpr size_t kDescriptionRoom = 10'239;

// The event last shown in detail; also the start values of the timer editor.
struct SelectedEvent {
    int kindIndex = 0;
    CalendarTime begin;
    CalendarTime end;
    std::string name;
    std::string shortText;
    // Identifier of the entry last opened: four hexadecimal characters.
    std::string eventId;
};

// What the details dialog shows. An empty description means "no description" (string 404).
struct EventDetailsTexts {
    std::string date{kDatePlaceholder};
    std::string times{kTimesPlaceholder};
    std::string duration{kDurationPlaceholder};
    std::string description;
    std::string title;
    std::string shortText;
};

// EventEpg for the identifier and reference, converted with DecodeReceiverText; nullopt without
// a reply, and without a request at all when the identifier is not four hexadecimal digits.
std::optional<std::string> FetchEventDetails(ReceiverRequestEngine& engine,
                                             std::string_view eventId,
                                             std::string_view reference);

// Reads the converted details text (B, D, E, N and T lines after the header) into the dialog
// texts and the selected event, whose title, short text and times are cleared first (kept are
// its identifier and kind). Times whose local conversion fails keep their placeholders.
EventDetailsTexts ShowEventDetails(std::string_view text, LocalTime& clock,
                                   SelectedEvent& selected);

// No details came for the entry: the placeholders, and the selected event keeps its identifier
// and kind but forgets the title, short text and times of the event shown before, so that the
// timer editor never starts with another programme's.
EventDetailsTexts ShowNoEventDetails(SelectedEvent& selected);

// The integer at the start of a text, as atoi reads it (leading blanks, a sign, digits); 0 when
// there is none, clamped to the 64-bit range.
int64_t LeadingInteger(std::string_view text);

}  // namespace satlyx::viewer
