/*
 * Formats one reading as a line of text: Update averages each bit rate with the one kept from the
 * call before, then stores the new raw rates for the next call.
 */
#include "tools/satlyx-capture/status_text.h"

#include <cstdio>

namespace satlyx::capture {

std::string DescribeSyncWord(int64_t syncWord)
{
    // 0xC1 combines the bits of 0x81 and 0x41; a value not listed, such as 0x80, is "unknown".
    switch (syncWord) {
        case 0x00:
            return "in sync";
        case 0x01:
            return "searching";
        case 0x81:
            return "waiting for video";
        case 0x41:
            return "waiting for audio";
        case 0xC1:
            return "waiting for video and audio";
        default:
            return "unknown";
    }
}

std::string StatusText::Update(int64_t videoBitsPerSecond, int64_t audioBitsPerSecond,
                               int64_t resyncs, int64_t syncWord)
{
    // The stored rates start at 0, so a first reading of 4096000 bit/s shows 2000 and an equal
    // second one 4000.
    int64_t video = (previousVideo_ + videoBitsPerSecond) / 2 / 1024;
    int64_t audio = (previousAudio_ + audioBitsPerSecond) / 2 / 1024;
    previousVideo_ = videoBitsPerSecond;
    previousAudio_ = audioBitsPerSecond;
    char line[160];
    std::snprintf(line, sizeof line, "ReSync: %d  Video: %dKBit/s  Audio: %dKBit/s  Sync: %s",
                  static_cast<int>(resyncs), static_cast<int>(video), static_cast<int>(audio),
                  DescribeSyncWord(syncWord).c_str());
    return line;
}

}  // namespace satlyx::capture
