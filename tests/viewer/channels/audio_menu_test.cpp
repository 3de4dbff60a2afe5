/*
 * Tests the path from the receiver's HTML audio page to the audio menu. ParseAudioTracks turns
 * option lines into PIDs and names, ShowTracks makes menu entries of such tracks, and PlanCommand
 * translates an entry's command into the PID to request. Planning leaves the check alone and
 * Accept moves it, so the steps of the second test depend on their order.
 */
#include "viewer/channels/audio_menu.h"

#include <gtest/gtest.h>

namespace satlyx::viewer {
namespace {

// Ends with the blank line that closes the HTTP header; the last page case leaves all of this out
// and must give no tracks.
const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<select name=\"audio\">\n";

// Callers pass the PID as four digits, because the parser expects the name at a fixed offset
// within the option.
std::string Option(const std::string& pid, const std::string& name, bool tableCode = false)
{
    return "<option value=\"0x" + pid + "\">" + (tableCode ? "\x05" : "") + name + "</option>\n";
}

TEST(AudioMenuTest, AudioPageTable)
{
    std::string six;
    for (int i = 1; i <= 6; ++i) six += Option("010" + std::to_string(i), "Spur " + std::to_string(i));
    struct Case {
        const char* label;
        std::string reply;
        std::vector<std::pair<uint32_t, std::string>> tracks;
    };
    // PIDs are read as hex: 0000 and 2000 are refused, zzzz is no number, and 1fff, the largest
    // 13-bit value, is kept. A refused option does not end the parsing, so the good one behind it
    // is still found.
    const Case cases[] = {
        {"six options give five tracks", kHead + six,
         {{0x101, "Spur 1"}, {0x102, "Spur 2"}, {0x103, "Spur 3"}, {0x104, "Spur 4"}, {0x105, "Spur 5"}}},
        {"the character-table byte 05 is not part of the name",
         kHead + Option("0066", "Deutsch") + Option("0067", "Audiodeskription", true),
         {{0x66, "Deutsch"}, {0x67, "Audiodeskription"}}},
        {"AC-3 tracks are listed", kHead + Option("0234", "Dolby Digital AC3"),
         {{0x234, "Dolby Digital AC3"}}},
        {"a page cut off inside the second option keeps the first",
         kHead + Option("0066", "Deutsch") + "<option value=\"0x0067\">Engl", {{0x66, "Deutsch"}}},
        {"an option too short for its name offset is skipped",
         kHead + "<option value=\"0x66\">A</option>" + Option("0067", "Englisch"),
         {{0x67, "Englisch"}}},
        {"PIDs that cannot be streamed are skipped",
         kHead + Option("0000", "Null") + Option("2000", "Zu gross") + Option("zzzz", "Kaputt") +
             Option("1fff", "Letzte"),
         {{0x1fff, "Letzte"}}},
        {"a long name is cut to 63 characters", kHead + Option("0066", std::string(80, 'x')),
         {{0x66, std::string(63, 'x')}}},
        {"no header end: no tracks", "<option value=\"0x0066\">Deutsch</option>", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, std::string>> got;
        for (const AudioTrack& t : ParseAudioTracks(c.reply)) got.emplace_back(t.pid, t.name);
        EXPECT_EQ(got, c.tracks) << c.label;
    }
}

TEST(AudioMenuTest, EntriesChecksAndCommands)
{
    AudioMenu menu;
    std::vector<AudioTrack> tracks{{0x66, "Deutsch"}, {0x67, "Englisch"}, {0x68, "Dolby AC-3"}};
    // The current PID comes as hex digits without 0x, so "0066" matches the first track and checks
    // its entry.
    EXPECT_FALSE(menu.ShowTracks(tracks, "0066"));
    ASSERT_EQ(menu.Entries().size(), 3u);
    // Commands count from 50001 in track order, so index 2 has 50003.
    EXPECT_EQ(menu.Entries()[2].command, 50003);
    EXPECT_TRUE(menu.Entries()[0].checked);
    EXPECT_TRUE(menu.Entries()[2].grayed);
    EXPECT_FALSE(menu.Entries()[1].grayed);

    // The checked entry, a grayed one and commands without an entry do nothing.
    EXPECT_EQ(menu.PlanCommand(50001), std::nullopt);
    EXPECT_EQ(menu.PlanCommand(50003), std::nullopt);
    EXPECT_EQ(menu.PlanCommand(50005), std::nullopt);
    EXPECT_EQ(menu.PlanCommand(60001), std::nullopt);
    EXPECT_EQ(menu.PlanCommand(50002), 0x67u);
    // Until the receiver accepted, the check stays where it was.
    EXPECT_TRUE(menu.Entries()[0].checked);
    menu.Accept(50002);
    EXPECT_FALSE(menu.Entries()[0].checked);
    EXPECT_TRUE(menu.Entries()[1].checked);
    // The check has moved, so the two commands swap roles: 50002 now does nothing and 50001 gives
    // a PID again.
    EXPECT_EQ(menu.PlanCommand(50002), std::nullopt);
    EXPECT_EQ(menu.PlanCommand(50001), 0x66u);

    // The current track being Dolby Digital asks for message 16.
    EXPECT_TRUE(menu.ShowTracks(tracks, "0068"));
    // No tracks, or a transponder channel playing: placeholders that no command reaches.
    EXPECT_FALSE(menu.ShowTracks({}, "????"));
    EXPECT_EQ(menu.Kind(), AudioMenuKind::NoTracks);
    EXPECT_EQ(menu.PlanCommand(50001), std::nullopt);
    menu.ShowUnavailable();
    EXPECT_EQ(menu.Kind(), AudioMenuKind::Unavailable);
    EXPECT_TRUE(menu.Entries().empty());
}

}  // namespace
}  // namespace satlyx::viewer
