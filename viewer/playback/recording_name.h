#pragma once
// The file a recording goes to: "<folder>\<channel name> <YYYY-MM-DD HH-MM>.mpg". The channel
// name comes from the receiver, so every character a file name cannot hold (and the path
// separators with it) becomes '_': the name can never point outside the folder.

#include <string>
#include <string_view>

#include "viewer/playback/snapshot_image.h"

namespace satlyx::viewer {

// "<channel> YYYY-MM-DD HH-MM.mpg"; the channel part cut to kRecordingChannelLength characters.
std::string RecordingFileName(std::string_view channel, const LocalTimeStamp& time);
// folder and name joined with one backslash.
std::string RecordingPath(std::string_view folder, std::string_view name);

inline constexpr size_t kRecordingChannelLength = 100;

}  // namespace satlyx::viewer
