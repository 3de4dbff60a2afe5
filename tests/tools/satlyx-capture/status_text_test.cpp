/*
 * Checks the status line's bit rates, averaged over two calls on one StatusText, and the wording
 * for five sync words.
 */
#include "tools/satlyx-capture/status_text.h"

#include <gtest/gtest.h>

namespace satlyx::capture {
namespace {

TEST(StatusText, MeanOfTheLastTwoReadingsIn1024BitUnits)
{
    StatusText status;
    // The missing earlier reading counts as 0: 4096000 / 2 / 1024 gives 2000, and 192000 / 2 /
    // 1024 = 93.75 is cut to 93.
    EXPECT_EQ(status.Update(4096000, 192000, 0, 0x81),
              "ReSync: 0  Video: 2000KBit/s  Audio: 93KBit/s  Sync: waiting for video");
    EXPECT_EQ(status.Update(4096000, 192000, 2, 0),
              "ReSync: 2  Video: 4000KBit/s  Audio: 187KBit/s  Sync: in sync");
}

TEST(DescribeSyncWord, EveryStatusWord)
{
    EXPECT_EQ(DescribeSyncWord(0x00), "in sync");
    EXPECT_EQ(DescribeSyncWord(0x01), "searching");
    EXPECT_EQ(DescribeSyncWord(0x81), "waiting for video");
    EXPECT_EQ(DescribeSyncWord(0x41), "waiting for audio");
    EXPECT_EQ(DescribeSyncWord(0xC1), "waiting for video and audio");
}

}  // namespace
}  // namespace satlyx::capture
