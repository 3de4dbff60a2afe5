/*
 * Checks the reading of the receiver's HTML programme overview into entries with identifier, date,
 * start and title, and the small rules around it for column width, query and event identifiers.
 * Entry, Rows and Reply build the page from the inside out, so a case can leave out or cut off one
 * part. ParseEpgOverview walks from one "ID: " marker to the next and keeps what it has read when
 * the page breaks off.
 */
#include "viewer/guide/epg_overview.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace satlyx::viewer {
namespace {

// The text before "ID: " is 19 characters long; the case that starts a reply right at the marker
// cuts off that many and has to follow a change of this markup.
std::string Entry(const std::string& id, const std::string& spanText)
{
    return "<tr><td class=\"id\">ID: " + id + "</td><td><span class=\"epg\">" + spanText +
           "</span></td></tr>\n";
}

std::string Reply(const std::string& rows)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body><table>\n" + rows +
           "</table></body></html>\n";
}

std::string Rows(int count)
{
    std::string rows;
    for (int i = 0; i < count; ++i) {
        char id[16];
        // Counting from 0x1000 keeps each identifier at four digits, as the reply has them, and
        // five bytes with the terminator fit the buffer.
        std::snprintf(id, sizeof id, "%04x", 0x1000 + i);
        rows += Entry(id, "15.12 - 20:15 Sendung " + std::to_string(i));
    }
    return rows;
}

TEST(EpgOverview, ReadsIdentifierDateStartAndTitle)
{
    auto overview =
        ParseEpgOverview(Reply(Entry("1a2b", "15.12 - 20:15 Die Nacht am Leuchtturm") +
                               Entry("1a2c", "15.12 - 22:00 Kinomagazin")));
    ASSERT_FALSE(overview.notReady);
    ASSERT_EQ(overview.entries.size(), 2u);
    EXPECT_EQ(overview.entries[0].eventId, "1a2b");
    EXPECT_EQ(overview.entries[0].date, "15.12");
    EXPECT_EQ(overview.entries[0].start, "20:15");
    EXPECT_EQ(overview.entries[0].title, "Die Nacht am Leuchtturm");
    EXPECT_EQ(overview.entries[1].title, "Kinomagazin");
}

TEST(EpgOverview, TitleColumnIsWideBelowTwentyEntries)
{
    struct Case {
        int rows;
        // The step lies between 19 and 20 entries; both sides are listed, so a limit moved by one
        // fails.
        int width;
    } cases[] = {{0, 281}, {1, 281}, {19, 281}, {20, 265}, {24, 265}};
    for (const auto& c : cases) {
        auto overview = ParseEpgOverview(Reply(Rows(c.rows)));
        EXPECT_EQ(overview.entries.size(), static_cast<size_t>(c.rows));
        EXPECT_EQ(TitleColumnWidthFor(overview.entries.size()), c.width) << c.rows;
    }
}

TEST(EpgOverview, NotReadyAnswer)
{
    auto overview = ParseEpgOverview(
        "HTTP/1.1 200 OK\r\n\r\n<html><body>epg not ready yet</body></html>");
    // The status is 200 here as well, so only the body tells that the receiver has no data yet.
    EXPECT_TRUE(overview.notReady);
    EXPECT_TRUE(overview.entries.empty());
}

TEST(EpgOverview, OddSpansAndCutReplies)
{
    // Date, separators and start fill 14 characters, "15.12 - 20:15 ", so a title begins with the
    // fifteenth. A shorter span still makes an entry with an empty title, while a missing span or
    // end tag stops the reading.
    struct Case {
        const char* what;
        std::string reply;
        std::vector<std::string> titles;
    } cases[] = {
        {"an empty span ends at its own end tag",
         Reply(Entry("1000", "") + Entry("1001", "15.12 - 21:00 Zweite")), {"", "Zweite"}},
        {"span text shorter than 15 characters gives an empty title",
         Reply(Entry("1000", "15.12 - 20:15") + Entry("1001", "15.12 - 21:00 X")), {"", "X"}},
        {"an entry without a span ends the list",
         Reply(Entry("1000", "15.12 - 20:15 A") + "<td>ID: 1001</td>"), {"A"}},
        {"an entry without its end tag ends the list",
         Reply(Entry("1000", "15.12 - 20:15 A")) + "ID: 1001 <span class=\"epg\">15.12 - 2",
         {"A"}},
        {"reply cut inside the identifier", "xx ID: 10", {}},
        {"reply cut right after the marker", "xx ID: ", {}},
        {"marker at the first byte is not looked at", Entry("1000", "15.12 - 20:15 A").substr(19),
         {}},
    };
    for (const auto& c : cases) {
        auto overview = ParseEpgOverview(c.reply);
        std::vector<std::string> titles;
        // Titles alone are compared, which also fixes the number of entries: those read before a
        // break stay in the list, the broken one is not added.
        for (const auto& e : overview.entries) titles.push_back(e.title);
        EXPECT_EQ(titles, c.titles) << c.what;
    }
}

TEST(EpgOverview, LongTitlesAreCutToTheirField)
{
    auto overview = ParseEpgOverview(Reply(Entry("1000", "15.12 - 20:15 " + std::string(400, 'x'))));
    ASSERT_EQ(overview.entries.size(), 1u);
    EXPECT_EQ(overview.entries[0].title.size(), 255u);
}

TEST(EpgOverview, QueryIsTheReferenceOnlyForTransponderChannels)
{
    // One nonzero value among the first two arguments is enough, and the reference is passed on
    // without a check of its form, as "ref" shows.
    EXPECT_EQ(EpgQueryFor(0, 0, "1:0:1:2f:441:1:c00000:0:0:0:"), "");
    EXPECT_EQ(EpgQueryFor(0x200, 0, "1:0:1:2f:441:1:c00000:0:0:0:"),
              "1:0:1:2f:441:1:c00000:0:0:0:");
    EXPECT_EQ(EpgQueryFor(0, 0x201, "ref"), "ref");
}

TEST(EpgOverview, EventIdentifiers)
{
    for (const char* good : {"1a2b", "FFFF", "0000"}) EXPECT_TRUE(IsEventId(good)) << good;
    // "1a\r\n" and "1 2b" are four characters long, so the length alone would let them through;
    // each character has to be a hexadecimal digit.
    for (const char* bad : {"", "1a2", "1a2b3", "1a2g", "1a\r\n", "1 2b"})
        EXPECT_FALSE(IsEventId(bad)) << bad;
}

}  // namespace
}  // namespace satlyx::viewer
