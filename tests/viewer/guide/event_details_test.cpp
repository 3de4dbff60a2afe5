/*
 * Checks how the receiver's plain-text event details become display texts and, at the same time,
 * the SelectedEvent that is kept for later use. ShowEventDetails skips the HTTP header, reads
 * lines by their leading letter and fills both; ShowNoEventDetails does the clearing when there is
 * no reply. What belongs to the event is replaced on each call, while eventId and kindIndex are
 * the caller's and stay. Times go through Berlin's zone, so the expected clock times do not depend
 * on the machine.
 */
#include "viewer/guide/event_details.h"

#include <gtest/gtest.h>

#include "tests/viewer/guide/berlin_time.h"

namespace satlyx::viewer {
namespace {

using testing::BerlinTime;

// Puts the header and the "event" line in front, so the lines of a case begin where the fields do.
std::string Details(const std::string& lines)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nevent 1a2b\n" + lines;
}

TEST(EventDetails, ShowsEveryLineAndFillsTheSelectedEvent)
{
    SelectedEvent selected;
    selected.kindIndex = 2;
    auto shown = ShowEventDetails(Details("B: 1797362130\nD: 5399\nN: Die Nacht am Leuchtturm\n"
                                          "T: Thriller\nE: abc\n\nE: def\nX: ignored\n"),
                                  BerlinTime(), selected);
    EXPECT_EQ(shown.date, "15.12.2026");
    // The end is taken from the full begin: 20:15:30 plus 5399 s is 21:45:29, shown as 21:45.
    // Dropping the seconds first would give 21:44.
    EXPECT_EQ(shown.times, "20:15 - 21:45");
    // Whole minutes, rounded down: 5399 / 60 is 89.98. This is why the text says 89 although the
    // clock times lie 90 minutes apart.
    EXPECT_EQ(shown.duration, "89 min");
    EXPECT_EQ(shown.title, "Die Nacht am Leuchtturm");
    EXPECT_EQ(shown.shortText, "Thriller");
    // Both E lines are joined without a separator, and the blank line between them neither ends
    // the reading nor adds anything.
    EXPECT_EQ(shown.description, "abcdef");
    EXPECT_EQ(selected.name, "Die Nacht am Leuchtturm");
    EXPECT_EQ(selected.shortText, "Thriller");
    // The seconds of the begin (20:15:30) do not count.
    EXPECT_EQ(selected.begin, (CalendarTime{2026, 12, 15, 20, 15, 0, 2}));
    EXPECT_EQ(selected.end, (CalendarTime{2026, 12, 15, 21, 45, 0, 2}));
    EXPECT_EQ(selected.kindIndex, 2);
}

TEST(EventDetails, EndTimeFollowsTheDaylightSavingChange)
{
    // The duration is added to the absolute time and the sum converted afterwards. Adding it to
    // the clock time would show 02:30 in spring, an hour that does not exist that night, and 03:30
    // in autumn.
    struct Case {
        const char* what;
        std::string lines;
        const char* date;
        const char* times;
    } cases[] = {
        {"spring: 01:30 + 1 h", "B: 1774744200\nD: 3600\n", "29.03.2026", "01:30 - 03:30"},
        {"autumn: 02:30 summer time + 1 h", "B: 1792888200\nD: 3600\n", "25.10.2026",
         "02:30 - 02:30"},
    };
    for (const auto& c : cases) {
        SelectedEvent selected;
        auto shown = ShowEventDetails(Details(c.lines), BerlinTime(), selected);
        EXPECT_EQ(shown.date, c.date) << c.what;
        EXPECT_EQ(shown.times, c.times) << c.what;
    }
}

TEST(EventDetails, PlaceholdersStayWhereNothingFits)
{
    // The end can be worked out when the duration line is read, so a D before its B shows the
    // minutes but no times. Lines without a value count as 0, which is 01:00 on 01.01.1970 in
    // Berlin.
    struct Case {
        const char* what;
        std::string text;
        const char* date;
        const char* times;
        const char* duration;
    } cases[] = {
        {"no header end", "B: 1797362130\nD: 60\n", "??.??.????", "??:?? - ??:??", "???? min"},
        {"duration before begin", Details("D: 120\nB: 1797362130\n"), "15.12.2026",
         "??:?? - ??:??", "2 min"},
        {"begin without duration", Details("B: 1797362130\n"), "15.12.2026", "??:?? - ??:??",
         "???? min"},
        {"only the first line", Details(""), "??.??.????", "??:?? - ??:??", "???? min"},
        {"short lines", Details("B\nD:\nN"), "01.01.1970", "01:00 - 01:00", "0 min"},
        {"huge values", Details("B: 99999999999999999999\nD: 99999999999999999999\n"),
         "??.??.????", "??:?? - ??:??", "153722867280912930 min"},
    };
    // In the case with huge values both numbers stop at INT64_MAX, and INT64_MAX / 60 gives the
    // long minute text. Their sum would not fit into int64_t, and no calendar time is shown for
    // them.
    for (const auto& c : cases) {
        SelectedEvent selected;
        auto shown = ShowEventDetails(c.text, BerlinTime(), selected);
        EXPECT_EQ(shown.date, c.date) << c.what;
        EXPECT_EQ(shown.times, c.times) << c.what;
        EXPECT_EQ(shown.duration, c.duration) << c.what;
        EXPECT_EQ(shown.description, "") << c.what;
    }
}

TEST(EventDetails, MissingLocalTimeLeavesThePlaceholders)
{
    testing::UnconvertibleTime broken;
    SelectedEvent selected;
    // A begin left from an earlier event, so that the last check can tell clearing from leaving
    // alone.
    selected.begin = {2020, 1, 2, 3, 4, 0, 0};
    auto shown = ShowEventDetails(Details("B: 1797362130\nD: 600\nN: Titel\n"), broken, selected);
    EXPECT_EQ(shown.date, "??.??.????");
    EXPECT_EQ(shown.times, "??:?? - ??:??");
    // The duration needs no conversion to local time, so it is shown even when date and times
    // cannot be.
    EXPECT_EQ(shown.duration, "10 min");
    EXPECT_EQ(shown.title, "Titel");
    // The times before were another event's.
    EXPECT_EQ(selected.begin, CalendarTime{});
}

TEST(EventDetails, LongTextsAreCutToTheirFields)
{
    std::string lines = "N: " + std::string(300, 'n') + "\nT: " + std::string(300, 't') + "\n";
    // 120 lines of 100 characters make 12,000, more than the description holds, so the limit has
    // to apply to the joined text and not to one line.
    for (int i = 0; i < 120; ++i) lines += "E: " + std::string(100, 'e') + "\n";
    SelectedEvent selected;
    auto shown = ShowEventDetails(Details(lines), BerlinTime(), selected);
    EXPECT_EQ(shown.title.size(), 255u);
    EXPECT_EQ(shown.shortText.size(), 255u);
    EXPECT_EQ(shown.description.size(), 10'239u);
    EXPECT_EQ(selected.name.size(), 255u);
}

TEST(EventDetails, NoReplyForgetsThePreviousEventButKeepsTheNewId)
{
    SelectedEvent selected;
    ShowEventDetails(Details("B: 1797362130\nD: 5399\nN: Die Nacht am Leuchtturm\nT: Thriller\n"),
                     BerlinTime(), selected);
    // The caller sets the new id before the details arrive; clearing it together with the old
    // event would lose the user's choice.
    selected.eventId = "1a2c";
    selected.kindIndex = 1;
    auto shown = ShowNoEventDetails(selected);
    EXPECT_EQ(shown.date, "??.??.????");
    EXPECT_EQ(shown.times, "??:?? - ??:??");
    EXPECT_EQ(shown.title, "");
    EXPECT_EQ(selected.name, "");
    EXPECT_EQ(selected.shortText, "");
    EXPECT_EQ(selected.begin, CalendarTime{});
    EXPECT_EQ(selected.end, CalendarTime{});
    EXPECT_EQ(selected.eventId, "1a2c");
    EXPECT_EQ(selected.kindIndex, 1);
}

TEST(EventDetails, DetailsWithoutTheEventForgetThePreviousOne)
{
    // In each case an event with all its fields is read first, so an empty name or begin
    // afterwards shows that the old value was removed.
    struct Case {
        const char* what;
        std::string text;
        const char* name;
    } cases[] = {
        {"no header end", "B: 1797362130\nD: 60\nN: Fremd\n", ""},
        {"error page", "HTTP/1.1 404 Not Found\r\n\r\n<html><body>Not found</body></html>\n", ""},
        {"only the first line", Details(""), ""},
        {"a title without times", Details("N: Nachrichten\n"), "Nachrichten"},
    };
    for (const auto& c : cases) {
        SelectedEvent selected;
        ShowEventDetails(
            Details("B: 1797362130\nD: 5399\nN: Die Nacht am Leuchtturm\nT: Thriller\n"),
            BerlinTime(), selected);
        selected.eventId = "1a2c";
        selected.kindIndex = 1;
        ShowEventDetails(c.text, BerlinTime(), selected);
        // Without a header end even a well-formed N line is not taken, so "Fremd" must not appear.
        // With a proper header a title alone is enough, and the times stay empty.
        EXPECT_EQ(selected.name, c.name) << c.what;
        EXPECT_EQ(selected.shortText, "") << c.what;
        EXPECT_EQ(selected.begin, CalendarTime{}) << c.what;
        EXPECT_EQ(selected.end, CalendarTime{}) << c.what;
        EXPECT_EQ(selected.eventId, "1a2c") << c.what;
        EXPECT_EQ(selected.kindIndex, 1) << c.what;
    }
}

// Leading blanks and a sign are accepted, and reading stops at the first other character, so "
// 42x" is 42. Text without digits gives 0, and a number that is too large stops at INT64_MAX.
TEST(EventDetails, LeadingIntegerReadsAsAtoiDoes)
{
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {{"5399", 5399}, {"  42x", 42}, {"-7", -7}, {"+3", 3}, {"", 0}, {"abc", 0},
                 {"99999999999999999999", INT64_MAX}};
    for (const auto& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace satlyx::viewer
