#pragma once
// What the control API's reply bodies mean. Each parser takes the body (or none when the reply had
// none) and leaves its outputs at their initial values for whatever is missing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/receiver/channel_table.h"

namespace satlyx::capture {

struct StreamPids {
    int32_t video = 0;
    int32_t audio = 0;
    // The reply had a body: the receiver said something (a late or empty reply says nothing).
    bool answered = false;
};

struct PictureInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t aspect4by3 = 1;
};

// Receiver's mode from a "setmode?status" body.
enum class ReceiverMode { Unknown = -1, Radio = 0, Tv = 1 };

inline constexpr size_t kTextField = 264;
inline constexpr size_t kDetailsField = 1024;

// getpids: line 1 video PID, line 2 audio PID.
StreamPids ParsePids(std::optional<std::string_view> body);
// streaminfo: width, height, bit rate (skipped), aspect ("4:3" or missing = 4:3).
PictureInfo ParseStreamInfo(std::optional<std::string_view> body);
// zapto without argument: the current channel number, 0 when unknown.
int32_t ParseCurrentChannel(std::optional<std::string_view> body);
// channellist: "number name" lines; the unterminated tail is dropped. Empties the table first.
void ParseChannelList(std::optional<std::string_view> body, ChannelTable& table);
// epg?channel: the first line whose event has not ended by nowSeconds (the last line is never
// examined), else the first line; at most 263 characters. Empty when there is none.
std::string ChooseCurrentEvent(std::optional<std::string_view> body, uint32_t nowSeconds);
// epg?eventid: the body when it is longer than one character, at most 1023 characters.
std::string ParseEventDetails(std::optional<std::string_view> body);
// setmode?status: "tv" or "radio" on the first line (case and surrounding white space ignored).
ReceiverMode ParseModeStatus(std::optional<std::string_view> body);

}  // namespace satlyx::capture
