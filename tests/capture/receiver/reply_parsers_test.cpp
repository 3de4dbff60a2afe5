/*
 * Checks the parsers that turn the body of a receiver's reply into PIDs, picture data, channels,
 * events and a mode. Each takes text and gives plain values, so the tests need no clock or
 * connection. Several bodies are optional, and a missing one has to give the same defaults on each
 * call instead of an error. The tables fix how line ends, missing lines and overlong names are
 * treated.
 */
#include "capture/receiver/reply_parsers.h"

#include <gtest/gtest.h>

namespace satlyx::capture {
namespace {

TEST(ParsePids, VideoFromTheFirstLineAudioFromTheSecond)
{
    struct Case {
        std::optional<std::string_view> body;
        int32_t video, audio;
        bool answered;  // an "error" answers; nothing in time does not
    };
    // The numbers alone cannot tell "error" from no reply, since both give 0 and 0; only answered
    // separates them. An empty body counts as no answer, just like a missing one.
    const Case cases[] = {
        {"511\n512\n", 511, 512, true},
        {"511\n", 511, 0, true},
        {"error\n", 0, 0, true},
        {"", 0, 0, false},
        {std::nullopt, 0, 0, false},
    };
    for (const auto& c : cases) {
        StreamPids pids = ParsePids(c.body);
        EXPECT_EQ(pids.video, c.video) << c.body.value_or("(none)");
        EXPECT_EQ(pids.audio, c.audio) << c.body.value_or("(none)");
        EXPECT_EQ(pids.answered, c.answered) << c.body.value_or("(none)");
    }
}

TEST(ParseStreamInfo, AspectIsFourByThreeOnlyWhenTheFourthLineSaysSoOrIsMissing)
{
    struct Case {
        std::optional<std::string_view> body;
        int32_t width, height, aspect;
    };
    // The fourth line is compared exactly: "4:3\r\n" leaves "4:3\r" once the line feed is cut,
    // which is not "4:3", so the aspect is 0. With no body at all the sizes are 0 but the aspect
    // is still 1.
    const Case cases[] = {
        {"720\n576\n5000000\n16:9\n", 720, 576, 0},  {"720\n576\n5000000\n4:3\n", 720, 576, 1},
        {"720\n576\n5000000\n4:3", 720, 576, 1},     {"720\n576\n5000000\n", 720, 576, 1},
        {"720\n576\n5000000\n4:3\r\n", 720, 576, 0}, {std::nullopt, 0, 0, 1},
    };
    for (const auto& c : cases) {
        PictureInfo info = ParseStreamInfo(c.body);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.aspect4by3, c.aspect) << c.body.value_or("(none)");
    }
}

TEST(ParseCurrentChannel, NumberWithoutTheTrailingLineFeed)
{
    EXPECT_EQ(ParseCurrentChannel("12\n"), 12);
    EXPECT_EQ(ParseCurrentChannel("12"), 12);
    EXPECT_EQ(ParseCurrentChannel("7"), 7);
    EXPECT_EQ(ParseCurrentChannel(std::nullopt), 0);
}

TEST(ParseChannelList, KeepsTerminatedLinesAndDropsTheTail)
{
    // "3 Gamma" has no line feed and is dropped as possibly incomplete. LastIndex is an index and
    // not a count, so two entries give 1.
    ChannelTable table;
    ParseChannelList("1 Alpha\n2 Beta\n3 Gamma", table);
    ASSERT_EQ(table.LastIndex(), 1);
    EXPECT_EQ(table.Number(0), 1u);
    EXPECT_EQ(table.Name(0), "Alpha");
    EXPECT_EQ(table.Number(1), 2u);
    EXPECT_EQ(table.Name(1), "Beta");
}

TEST(ParseChannelList, NameRules)
{
    struct Case {
        std::string line;
        uint64_t number;
        std::string name;
    };
    // A line without a leading number gets number 0 and is itself the name; a number without a
    // name serves as both. Names are cut at 263 characters, so 300 become 263.
    const Case cases[] = {
        {"77\n", 77, "77"},      {"5 Das Erste HD\n", 5, "Das Erste HD"},
        {"9 \n", 9, "9 "},  // a space in the last place leaves the whole line
        {"Radio\n", 0, "Radio"}, {"3 " + std::string(300, 'x') + "\n", 3, std::string(263, 'x')},
    };
    for (const auto& c : cases) {
        ChannelTable table;
        ParseChannelList(c.line, table);
        ASSERT_EQ(table.LastIndex(), 0) << c.line;
        EXPECT_EQ(table.Number(0), c.number);
        EXPECT_EQ(table.Name(0), c.name);
    }
}

TEST(ParseChannelList, StopsAtCapacityAndEmptiesTheTableFirst)
{
    std::string body;
    // 16390 lines are six more than the table takes: it stops at 16384 entries, the last at index
    // 16383. The second call has no body and still empties the table, which gives -1.
    for (int i = 0; i < 16390; ++i) body += std::to_string(i) + " n\n";
    ChannelTable table;
    ParseChannelList(body, table);
    EXPECT_EQ(table.LastIndex(), 16383);
    ParseChannelList(std::nullopt, table);
    EXPECT_EQ(table.LastIndex(), -1);
}

TEST(ChooseCurrentEvent, FirstExaminedLineStillRunningElseTheFirstLine)
{
    // The fields after the id are start and duration. At 1700 e1 has ended (1000 + 600 = 1600) and
    // e2 runs until 2200, so e2 is chosen; at 1500 e1 is still running.
    const std::string_view body = "e1 1000 600 A\ne2 1600 600 B\ne3 2200 600 C\n";
    EXPECT_EQ(ChooseCurrentEvent(body, 1700), "e2 1600 600 B");
    EXPECT_EQ(ChooseCurrentEvent(body, 1500), "e1 1000 600 A");
    // The last line is never examined.
    EXPECT_EQ(ChooseCurrentEvent(body, 5000), "e1 1000 600 A");
    // A lone line gives nothing, even as the fallback, although this event would run until 1 + 1 =
    // 2.
    EXPECT_EQ(ChooseCurrentEvent("only 1 1 x\n", 0), "");
    EXPECT_EQ(ChooseCurrentEvent(std::nullopt, 0), "");
}

TEST(ParseEventDetails, BodyLongerThanOneCharacterUpTo1023)
{
    // A body of one character counts as empty, and a longer one is cut to 1023 characters.
    EXPECT_EQ(ParseEventDetails("Tatort\nKrimi"), "Tatort\nKrimi");
    EXPECT_EQ(ParseEventDetails("\n"), "");
    EXPECT_EQ(ParseEventDetails(std::string(2000, 'd')), std::string(1023, 'd'));
}

TEST(ParseModeStatus, TvRadioOrUnknown)
{
    // Surrounding blanks, line ends and letter case do not matter, but any word other than the two
    // modes gives Unknown.
    EXPECT_EQ(ParseModeStatus("tv\n"), ReceiverMode::Tv);
    EXPECT_EQ(ParseModeStatus(" Radio \r\n"), ReceiverMode::Radio);
    EXPECT_EQ(ParseModeStatus("ok\n"), ReceiverMode::Unknown);
    EXPECT_EQ(ParseModeStatus(std::nullopt), ReceiverMode::Unknown);
}

}  // namespace
}  // namespace satlyx::capture
