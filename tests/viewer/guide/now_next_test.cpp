/*
 * Checks the reading of the current and the following event from the receiver's EIT text into two
 * display rows. ParseNowNext takes start and duration as hexadecimal seconds, converts the start
 * through the given LocalTime and fills each row on its own. What is missing or unreadable leaves
 * the placeholder of that one field.
 */
#include "viewer/guide/now_next.h"

#include <gtest/gtest.h>

#include "berlin_time.h"

namespace satlyx::viewer {
namespace {

using testing::BerlinTime;
using testing::UnconvertibleTime;

// Copies its arguments into a new string, so a case may pass c_str() of a temporary title.
std::string Event(const char* startHex, const char* durationHex, const char* title)
{
    return std::string("<event start_time=") + startHex + " duration=" + durationHex +
           ">\n<event_name>" + title + "</event_name>\n</event>\n";
}

TEST(NowNextTest, QuickGuideTable)
{
    // 1719857700 = 2024-07-01 18:15:00 UTC = 20:15 in Berlin; 1719865800 = 22:30.
    const NowNextRow placeholders;
    struct Case {
        const char* label;
        std::string eit;
        NowNextRow now;
        NowNextRow next;
    };
    // Hexadecimal 1c20 is 7200 s or 120 min, and e7f is 3711 s, which gives 61 min. Where a first
    // event lacks a field it also has no end tag, so the search has to stop at the start of the
    // next event.
    const Case cases[] = {
        {"two events", Event("6682f224", "1c20", "Tatort") + Event("668311c8", "a8c", "Tagesthemen"),
         {"20:15", "Tatort", "120 min"}, {"22:30", "Tagesthemen", "45 min"}},
        {"one event: placeholders in the second row", Event("6682f224", "1c20", "Tatort"),
         {"20:15", "Tatort", "120 min"}, placeholders},
        {"a first event without a duration does not take the second one's",
         "<event start_time=6682f224>\n<event_name>Tatort</event_name>\n" +
             Event("668311c8", "a8c", "Tagesthemen"),
         {"20:15", "Tatort", "? min"}, {"22:30", "Tagesthemen", "45 min"}},
        {"a first event without a title does not take the second one's",
         "<event start_time=6682f224 duration=1c20>\n" + Event("668311c8", "a8c", "Tagesthemen"),
         {"20:15", "?", "120 min"}, {"22:30", "Tagesthemen", "45 min"}},
        {"seconds round toward zero, broken numbers keep placeholders",
         Event("zz", "e7f", "Kurz"), {"??:??", "Kurz", "61 min"}, placeholders},
        {"no markers", "<EIT></EIT>", placeholders, placeholders},
        {"a title longer than its room is cut", Event("6682f224", "3c", std::string(300, 't').c_str()),
         {"20:15", std::string(255, 't'), "1 min"}, placeholders},
    };
    for (const Case& c : cases) {
        NowNext got = ParseNowNext(c.eit, BerlinTime());
        EXPECT_EQ(got.now, c.now) << c.label;
        EXPECT_EQ(got.next, c.next) << c.label;
    }

    // A start time the platform cannot convert keeps its placeholder.
    UnconvertibleTime broken;
    // The conversion can fail although the number itself is good.
    EXPECT_EQ(ParseNowNext(Event("6682f224", "1c20", "Tatort"), broken).now.start, "??:??");
}

}  // namespace
}  // namespace satlyx::viewer
