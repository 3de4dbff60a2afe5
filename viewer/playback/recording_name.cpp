/*
 * Builds a recording's file name from a channel name and a local time, and joins it to a folder;
 * replacing forbidden bytes comes first, so the joined name brings no separator of its own.
 */
#include "viewer/playback/recording_name.h"

#include <cstdio>

namespace satlyx::viewer {

namespace {
bool AllowedInFileName(unsigned char c)
{
    if (c < 0x20 || c == 0x7F) return false;
    for (const char forbidden : std::string_view("<>:\"/\\|?*")) {
        if (c == static_cast<unsigned char>(forbidden)) return false;
    }
    return true;
}
}  // namespace

std::string RecordingFileName(std::string_view channel, const LocalTimeStamp& t)
{
    std::string name;
    for (const char c : channel.substr(0, kRecordingChannelLength)) {
        name += AllowedInFileName(static_cast<unsigned char>(c)) ? c : '_';
    }
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2d %.2d-%.2d.mpg", t.year, t.month, t.day,
                  t.hour, t.minute);
    if (!name.empty()) name += ' ';
    return name + stamp;
}

std::string RecordingPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    // An empty folder gets no separator, because a leading backslash would turn the bare name into
    // a path at the drive's root.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path.append(name);
}

}  // namespace satlyx::viewer
