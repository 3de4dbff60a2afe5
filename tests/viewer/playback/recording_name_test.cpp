/*
 * Pins down the file name RecordingFileName builds from a channel and a local time, and how
 * RecordingPath joins it to a folder. One fixed time serves the whole table, so only the channel
 * text varies.
 */
#include "viewer/playback/recording_name.h"

#include <gtest/gtest.h>

#include <string>

namespace satlyx::viewer {
namespace {

TEST(RecordingName, ChannelAndMinuteWithEveryForbiddenCharacterReplaced)
{
    // The 59 seconds and 999 ms are dropped, not rounded: the name says 05-07, not 05-08.
    const LocalTimeStamp time{18, 12, 2026, 5, 7, 59, 999};
    const struct {
        std::string channel;
        const char* expected;
    } cases[] = {
        {"Das Erste HD", "Das Erste HD 2026-12-18 05-07.mpg"},
        {"N24: Doku/Wissen?", "N24_ Doku_Wissen_ 2026-12-18 05-07.mpg"},
        {"..\\..\\Windows\\x", ".._.._Windows_x 2026-12-18 05-07.mpg"},
        {std::string("a\x01<b>|\"*\x7F", 9), "a__b_____ 2026-12-18 05-07.mpg"},
        {"M\xFCnchen", "M\xFCnchen 2026-12-18 05-07.mpg"},
        {"", "2026-12-18 05-07.mpg"},
        {std::string(300, 'x'), nullptr},
    };
    for (const auto& c : cases) {
        const std::string name = RecordingFileName(c.channel, time);
        if (c.expected) {
            EXPECT_EQ(name, c.expected) << c.channel;
        } else {
            // The null entry is the 300-character channel, cut to kRecordingChannelLength before
            // the time is appended.
            EXPECT_EQ(name, std::string(kRecordingChannelLength, 'x') + " 2026-12-18 05-07.mpg");
        }
    }
    EXPECT_EQ(RecordingPath("C:\\Videos\\Vistrel", "a.mpg"), "C:\\Videos\\Vistrel\\a.mpg");
    // A folder that already ends in a backslash gets no second one.
    EXPECT_EQ(RecordingPath("C:\\Videos\\Vistrel\\", "a.mpg"), "C:\\Videos\\Vistrel\\a.mpg");
}

}  // namespace
}  // namespace satlyx::viewer
