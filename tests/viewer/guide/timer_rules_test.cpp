/*
 * Checks the rules for programming a recording on the receiver: the type number, the test against
 * timers already in its file, the text of a new entry, the times read from the pickers, and the
 * clock line and entry stepping of the guide. Begin and duration are in seconds throughout;
 * ReadTimerTimes makes them from local calendar values, and FormatTimerEntry writes the same two
 * quantities that TimerOverlapsFile reads back. The conversions run in Berlin's zone, where the
 * nights of the clock change can be tested.
 */
#include <gtest/gtest.h>

#include "tests/viewer/guide/berlin_time.h"
#include "viewer/guide/guide_clock.h"
#include "viewer/guide/timer_editor.h"
#include "viewer/guide/timer_file.h"
#include "viewer/guide/timer_type.h"

namespace satlyx::viewer {
namespace {

using testing::BerlinTime;

TEST(TimerType, KindsAndWeekdays)
{
    //                         Mo     Di     Mi     Do     Fr     Sa     So
    const WeekdayFlags none = {};
    const WeekdayFlags moFr = {true, false, false, false, true, false, false};
    const WeekdayFlags moSo = {true, false, false, false, false, false, true};
    const WeekdayFlags all = {true, true, true, true, true, true, true};
    // Any chosen weekday adds 0x40000 and a bit of its own. Sunday has the lowest, 0x80000, and
    // Monday follows with 0x100000, although the flags start with Monday: 0x2C + 0x40000 +
    // 0x100000 + 0x80000 = 1,835,052. A kind outside the list counts as kind 0.
    struct Case {
        int kind;
        WeekdayFlags days;
        uint32_t type;
    } cases[] = {
        {0, none, 0x2C},
        {1, none, 0x20024},
        {2, none, 0x22},
        {0, moFr, 18'087'980},
        {0, moSo, 1'835'052},
        {2, all, 0x22 | 0x40000 | 0x3F80000},
        {7, none, 0x2C},
        {-1, none, 0x2C},
    };
    for (const auto& c : cases) EXPECT_EQ(TimerType(c.kind, c.days), c.type) << c.kind;
    EXPECT_FALSE(AnyWeekday(none));
    EXPECT_TRUE(AnyWeekday(moSo));
}

TEST(TimerOverlap, AgainstEntriesOfTheFile)
{
    // 20:00 for 3,600 s, then an entry whose duration line does not follow its begin.
    const std::string file =
        "#SERVICE: 1:0:1:2f:441:1:c00000:0:0:0:\n#TIME_BEGIN 72000\n#DURATION 3600\n"
        "#TIME_BEGIN 200000\n#TYPE 44\n#DURATION 3600\n";
    // The file's timer runs from 72000 to 75600. Two spans overlap when each begins before the
    // other ends, so touching ends are free: a begin at 75600 is allowed, one at 75540 is not.
    struct Case {
        const char* what;
        int64_t begin;
        int64_t end;
        bool overlaps;
    } cases[] = {
        {"starts when it ends", 75600, 79200, false},
        {"one minute in", 75540, 77400, true},
        {"ends when it starts", 68400, 72000, false},
        {"one minute before its end", 68400, 72060, true},
        {"inside", 72600, 73200, true},
        {"around", 70000, 80000, true},
        {"entry without a following duration is not checked", 200000, 200600, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimerOverlapsFile(file, c.begin, c.end), c.overlaps) << c.what;
    // Line ends with a carriage return, as FormatTimerEntry writes them, must be read as well;
    // this entry covers 100 to 150.
    EXPECT_TRUE(TimerOverlapsFile("#TIME_BEGIN 100\r\n#DURATION 50\r\n", 120, 130));
    EXPECT_FALSE(TimerOverlapsFile("", 0, 100));
    EXPECT_FALSE(TimerOverlapsFile("#TIME_BEGIN 100", 0, 200));
}

TEST(TimerEntry, SixLinesWithCrLf)
{
    NewTimer timer{"1:0:1:2f:441:1:c00000:0:0:0:", "Der Fluss der Zeit", "1a2b", 44,
                   1797362100, 6900};
    auto entry = FormatTimerEntry(timer);
    // The identifier changes its base on the way: hexadecimal 1a2b is written as decimal 6699.
    EXPECT_EQ(entry,
              "#SERVICE: 1:0:1:2f:441:1:c00000:0:0:0:\r\n"
              "#DESCRIPTION: /Der Fluss der Zeit\r\n"
              "#EVENT_ID 6699\r\n"
              "#TYPE 44\r\n"
              "#TIME_BEGIN 1797362100\r\n"
              "#DURATION 6900\r\n");
    // The title as shown (the code page) goes to the receiver's file in UTF-8, as its own
    // entries are.
    timer.title = "Sch\xf6ne Gr\xfc\xdf" "e";
    // The title literal is split before its last letter because a hexadecimal escape takes in
    // every hex digit that follows, and e is one.
    entry = FormatTimerEntry(timer);
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("#DESCRIPTION: /Sch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f" "e\r\n"),
              std::string::npos);
    timer.title = "Zwei\r\n#TIME_BEGIN 0\nZeilen";
    timer.reference = "1:0:1\r\n";
    entry = FormatTimerEntry(timer);
    ASSERT_TRUE(entry);
    // Each carriage return and each line feed becomes one space, hence two spaces after "Zwei".
    // Left in, the title would start a #TIME_BEGIN line of its own in the timer file.
    EXPECT_NE(entry->find("#DESCRIPTION: /Zwei  #TIME_BEGIN 0 Zeilen\r\n"), std::string::npos);
    EXPECT_NE(entry->find("#SERVICE: 1:0:1  \r\n"), std::string::npos);

    for (const char* reference : {"", "?:?:?:?:?:?:?:?:?:?:"}) {
        timer.reference = reference;
        // The event id is still valid here, so the refusal comes from the reference alone.
        EXPECT_FALSE(FormatTimerEntry(timer)) << reference;
    }
    // A good reference is put back, so that the loop below fails because of the identifier and
    // nothing else.
    timer.reference = "1:0:1:2f:441:1:c00000:0:0:0:";
    for (const char* id : {"", "1a2", "zz00", "1a2b\n"}) {
        timer.eventId = id;
        EXPECT_FALSE(FormatTimerEntry(timer)) << id;
    }
}

TEST(TimerEditor, TimesFromThePickersIgnoreSecondsAndFollowDaylightSaving)
{
    LocalTime& berlin = BerlinTime();
    // 20:15:30 shows and stores 20:15:00.
    CalendarTime date{2026, 12, 15, 0, 0, 0, 0};
    // Each moment is put together from two pickers, the day from the first value and the clock
    // time from the second. Both drop their seconds: 20:15:30 to 22:10:59 counts as 115 minutes.
    auto times = ReadTimerTimes(date, {0, 0, 0, 20, 15, 30, 0}, date, {0, 0, 0, 22, 10, 59, 0},
                                berlin);
    EXPECT_EQ(times.begin, 1797362100);
    EXPECT_EQ(times.duration, 115 * 60);
    EXPECT_EQ(DurationMinutesText(times.duration), "115");

    // The night to summer time has an hour less, the night back one more.
    CalendarTime spring{2026, 3, 29, 0, 0, 0, 0};
    // At 02:00 the clock jumps to 03:00, so 01:30 to 03:30 lasts one hour.
    EXPECT_EQ(ReadTimerTimes(spring, {0, 0, 0, 1, 30, 0, 0}, spring, {0, 0, 0, 3, 30, 0, 0}, berlin)
                  .duration,
              3600);
    CalendarTime autumn{2026, 10, 25, 0, 0, 0, 0};
    // The hour from 02:00 to 03:00 runs twice, so the same clock times lie three hours apart.
    EXPECT_EQ(ReadTimerTimes(autumn, {0, 0, 0, 1, 30, 0, 0}, autumn, {0, 0, 0, 3, 30, 0, 0}, berlin)
                  .duration,
              3 * 3600);

    // An end before the begin shows negative minutes, rounded toward zero.
    times = ReadTimerTimes(date, {0, 0, 0, 20, 15, 0, 0}, date, {0, 0, 0, 19, 0, 0, 0}, berlin);
    EXPECT_EQ(DurationMinutesText(times.duration), "-75");
    // Integer division gives 0 for less than a minute on either side, without a minus sign.
    EXPECT_EQ(DurationMinutesText(-59), "0");

    testing::UnconvertibleTime broken;
    // Times that cannot be converted give a duration of 0 and not the difference of leftover
    // values.
    EXPECT_EQ(ReadTimerTimes(date, date, date, date, broken).duration, 0);
}

TEST(GuideClock, TextAndWeekdays)
{
    EXPECT_EQ(ClockText({2026, 3, 9, 7, 5, 3, 1}, "Mo"), "Mo, 09.03.2026 - 07:05:03");
    // Weekdays count from Sunday as 0, and the text ids follow in the same order: Tuesday is 2 and
    // gives 405 + 2 = 407.
    EXPECT_EQ(WeekdayTextId(0), 405);
    EXPECT_EQ(WeekdayTextId(6), 411);
    auto now = BerlinTime().ToLocal(1797362130);
    ASSERT_TRUE(now);
    EXPECT_EQ(ClockText(*now, "Di"), "Di, 15.12.2026 - 20:15:30");
    EXPECT_EQ(WeekdayTextId(now->weekday), 407);
}

TEST(GuideClock, NeighbourEntries)
{
    EXPECT_EQ(NeighbourEntry(0, 3, -1), std::nullopt);
    EXPECT_EQ(NeighbourEntry(0, 3, 1), 1u);
    EXPECT_EQ(NeighbourEntry(2, 3, -1), 1u);
    EXPECT_EQ(NeighbourEntry(2, 3, 1), std::nullopt);
    // An entry outside the list has no neighbour, even in the direction that leads back towards
    // it.
    EXPECT_EQ(NeighbourEntry(5, 3, -1), std::nullopt);
}

}  // namespace
}  // namespace satlyx::viewer
