#include <gtest/gtest.h>

#include "viewer/app/startup_rules.h"

namespace satlyx::viewer {
namespace {

TEST(StartupRulesTest, PriorityAndWindowPosition)
{
    EXPECT_EQ(StartupPriority(0), PriorityChange::Unchanged);
    EXPECT_EQ(StartupPriority(1), PriorityChange::High);
    EXPECT_EQ(StartupPriority(2), PriorityChange::Realtime);
    EXPECT_EQ(StartupPriority(3), PriorityChange::Unchanged);
    EXPECT_EQ(StartupPriority(-1), PriorityChange::Unchanged);

    EXPECT_EQ(PackWindowPosition(100, 50), 0x00640032u);
    EXPECT_EQ(PackWindowPosition(-1000, 20), 0xFC180014u);
    EXPECT_EQ(PackWindowPosition(0x12345, -1), 0x2345FFFFu);
}

}  // namespace
}  // namespace satlyx::viewer
