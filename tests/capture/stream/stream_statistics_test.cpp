/*
 * Checks how added bytes and millisecond clock readings become bit rates. Reset sets the first
 * reading; a query measures from the reading before it and starts a new span, even when it yields
 * no rates.
 */
#include "capture/stream/stream_statistics.h"

#include <gtest/gtest.h>

namespace satlyx::capture {
namespace {

TEST(StreamStatistics, BitratesSinceThePreviousQuery)
{
    StreamStatistics statistics;
    statistics.Reset(1000);
    statistics.AddVideoBytes(500000);
    statistics.AddAudioBytes(24000);
    auto rates = statistics.QueryBitrates(2000);
    ASSERT_TRUE(rates);
    EXPECT_EQ(rates->videoBitsPerSecond, 4000000);
    EXPECT_EQ(rates->audioBitsPerSecond, 192000);

    statistics.AddVideoBytes(250000);
    rates = statistics.QueryBitrates(2500);
    ASSERT_TRUE(rates);
    // 250000 bytes in 500 ms is again 4000000 bit/s; no audio was added since the last query, so
    // its rate is 0.
    EXPECT_EQ(rates->videoBitsPerSecond, 4000000);
    EXPECT_EQ(rates->audioBitsPerSecond, 0);
}

TEST(StreamStatistics, NoRatesWithinTheSameMillisecondButANewSnapshot)
{
    StreamStatistics statistics;
    statistics.Reset(1000);
    statistics.AddVideoBytes(1000);
    EXPECT_FALSE(statistics.QueryBitrates(1000));
    // The query without rates has already used up the 1000 bytes, so this span holds none.
    auto rates = statistics.QueryBitrates(1001);
    ASSERT_TRUE(rates);
    EXPECT_EQ(rates->videoBitsPerSecond, 0);
}

TEST(StreamStatistics, ClockWrapStillGivesTheElapsedTime)
{
    StreamStatistics statistics;
    statistics.Reset(0xFFFFFF00u);
    statistics.AddVideoBytes(1000);
    // Unsigned subtraction carries across the wrap: 0x2E8 - 0xFFFFFF00 is 744 + 256.
    auto rates = statistics.QueryBitrates(0x000002E8u);  // 1000 ms later
    ASSERT_TRUE(rates);
    EXPECT_EQ(rates->videoBitsPerSecond, 8000);
}

}  // namespace
}  // namespace satlyx::capture
