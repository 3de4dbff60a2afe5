// The guard that keeps commands, graph events and the close request out of a running restart.

#include <gtest/gtest.h>

#include "viewer/playback/restart_guard.h"

namespace satlyx::viewer {
namespace {

TEST(RestartGuardTest, DefersEventsAndCloseUntilTheOutermostRestartEnds)
{
    RestartGuard guard;
    EXPECT_FALSE(guard.Busy());
    EXPECT_FALSE(guard.DeferGraphEvent());
    EXPECT_FALSE(guard.DeferClose());

    guard.Begin();
    guard.Begin();  // a restart inside a dialog's restart
    EXPECT_TRUE(guard.Busy());
    EXPECT_TRUE(guard.DeferGraphEvent());
    EXPECT_TRUE(guard.DeferGraphEvent());
    RestartGuard::Deferred inner = guard.End();
    EXPECT_FALSE(inner.graphEvent);
    EXPECT_TRUE(guard.Busy());
    EXPECT_TRUE(guard.DeferClose());
    RestartGuard::Deferred outer = guard.End();
    EXPECT_TRUE(outer.graphEvent);
    EXPECT_TRUE(outer.close);
    EXPECT_FALSE(guard.Busy());

    // Nothing is carried over into the next restart, and an unmatched end is harmless.
    guard.Begin();
    RestartGuard::Deferred next = guard.End();
    EXPECT_FALSE(next.graphEvent);
    EXPECT_FALSE(next.close);
    RestartGuard::Deferred stray = guard.End();
    EXPECT_FALSE(stray.graphEvent);
    EXPECT_FALSE(guard.Busy());
}

TEST(RestartGuardTest, TheCloseDropsCommandsAndGraphEventsForGood)
{
    RestartGuard guard;
    guard.BeginClose();
    // The close's own stop pumps messages: a key or a broken stream must not start anything.
    EXPECT_TRUE(guard.Busy());
    EXPECT_TRUE(guard.DeferGraphEvent());
    // A second close request goes its own way (the close is under way already).
    EXPECT_FALSE(guard.DeferClose());
    RestartGuard::Deferred due = guard.End();
    EXPECT_FALSE(due.graphEvent);
    EXPECT_TRUE(guard.Busy());
}

}  // namespace
}  // namespace satlyx::viewer
