#pragma once
// What the receiver is showing, read from its stream information page.

#include <string>
#include <string_view>

#include "viewer/receiver/request_engine.h"

namespace satlyx::viewer {

inline constexpr std::string_view kReferencePlaceholder = "?:?:?:?:?:?:?:?:?:?:";
inline constexpr std::string_view kNamePlaceholder = "?";
inline constexpr std::string_view kPidPlaceholder = "????";
inline constexpr std::string_view kVideoFormatPlaceholder = "???x??? ?:?";

// Room of each field in characters (its buffer less the terminating zero); longer values from the
// receiver are cut to it.
inline constexpr size_t kReferenceRoom = 63;
inline constexpr size_t kNameRoom = 63;
inline constexpr size_t kPidRoom = 4;
inline constexpr size_t kVideoFormatRoom = 15;

struct StreamInfo {
    std::string Reference{kReferencePlaceholder};  // the current ServiceReference
    std::string Name;      // service name, already converted to the ANSI code page
    std::string AudioPid;  // hexadecimal digits, upper case, no "0x"
    std::string VideoPid;
    std::string VideoFormat;  // as the receiver words it, e.g. "720x576 16:9"
};

// All five fields set to their placeholders.
void ResetStreamInfo(StreamInfo& info);
// The fields found in a stream information reply; those whose markers are missing keep their
// placeholders.
StreamInfo ParseStreamInfo(std::string_view reply);
// Fetches the page and fills `info`; false (all placeholders) when no reply came.
bool ReadStreamInfo(ReceiverRequestEngine& engine, StreamInfo& info);

// Whether the picture format is 16:9 (the text contains "16:9").
bool IsWideFormat(const StreamInfo& info);

// Status-bar texts after a successful read: service " %s @ %s", " VideoPid: 0x%s",
// " AudioPid: 0x%s".
struct ServiceStatusTexts {
    std::string service;
    std::string videoPid;
    std::string audioPid;
};
ServiceStatusTexts StatusTextsFor(const StreamInfo& info);

}  // namespace satlyx::viewer
