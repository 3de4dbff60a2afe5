/*
 * Pins which startup numbers change the priority: 1 selects High, 2 selects Realtime, and 0 and
 * the neighbours -1 and 3 change nothing.
 */
#include <gtest/gtest.h>

#include "viewer/app/startup_rules.h"

namespace satlyx::viewer {
namespace {

TEST(StartupRulesTest, Priority)
{
    EXPECT_EQ(StartupPriority(0), PriorityChange::Unchanged);
    EXPECT_EQ(StartupPriority(1), PriorityChange::High);
    EXPECT_EQ(StartupPriority(2), PriorityChange::Realtime);
    EXPECT_EQ(StartupPriority(3), PriorityChange::Unchanged);
    EXPECT_EQ(StartupPriority(-1), PriorityChange::Unchanged);
}

}  // namespace
}  // namespace satlyx::viewer
