#include "viewer/playback/quiet_retry.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::viewer {
namespace {

struct Look {
    uint32_t atMs;
    bool streaming;
    bool flowing;
    RetryStep expected;
};

// Playback that flows, breaks off at 10 s (the filter bridges it for 15 s, then the graph
// stops), and the receiver comes back while the viewer starts the graph again.
TEST(QuietRetry, BreakIsBridgedThenStartedAgainQuietlyUntilTheStreamFlows)
{
    QuietRetry retry;
    const std::vector<Look> first = {
        {10000, true, true, RetryStep::Nothing},
        {11000, true, false, RetryStep::Nothing},
        {13000, true, false, RetryStep::ShowWaiting},
        {14000, true, false, RetryStep::Nothing},
    };
    for (const Look& look : first) {
        EXPECT_EQ(retry.Tick(look.atMs, look.streaming, look.flowing), look.expected) << look.atMs;
    }
    retry.GraphStopped(25000);
    EXPECT_TRUE(retry.Waiting());
    const std::vector<Look> second = {
        {25500, false, false, RetryStep::Nothing},
        {26000, false, false, RetryStep::StartAgain},
        {27000, false, false, RetryStep::Nothing},
        {28000, false, false, RetryStep::StartAgain},
        // The receiver answered: the start went through and its stream is on the way.
        {29000, true, false, RetryStep::Nothing},
        {31000, true, false, RetryStep::Nothing},
        {32000, true, true, RetryStep::Recovered},
        {33000, true, true, RetryStep::Nothing},
    };
    for (const Look& look : second) {
        EXPECT_EQ(retry.Tick(look.atMs, look.streaming, look.flowing), look.expected) << look.atMs;
    }
    EXPECT_FALSE(retry.Waiting());
}

// Away for more than a minute since the stream last flowed: the question, once; "yes" starts
// another round at once.
TEST(QuietRetry, ReceiverAwayForMoreThanAMinuteIsAskedAbout)
{
    QuietRetry retry;
    retry.Tick(1000, true, true);
    retry.Tick(4000, true, false);
    retry.GraphStopped(16000);
    int starts = 0;
    uint32_t askedAt = 0;
    for (uint32_t now = 16000; now < 80000 && askedAt == 0; now += 1000) {
        switch (retry.Tick(now, false, false)) {
            case RetryStep::StartAgain:
                ++starts;
                break;
            case RetryStep::Ask:
                askedAt = now;
                break;
            default:
                break;
        }
    }
    EXPECT_EQ(askedAt, 62000u);
    EXPECT_EQ(starts, 23);  // 17 s, then every 2 s up to 61 s: no busy loop
    EXPECT_FALSE(retry.Waiting());
    EXPECT_EQ(retry.Tick(63000, false, false), RetryStep::Nothing);

    retry.KeepTrying(70000);
    EXPECT_EQ(retry.Tick(70000, false, false), RetryStep::StartAgain);
    EXPECT_EQ(retry.Tick(71000, false, false), RetryStep::Nothing);
    retry.Forget();
    EXPECT_EQ(retry.Tick(72000, false, false), RetryStep::Nothing);
}

// A graph that stops before its stream ever flowed (the receiver refused it at once) counts the
// break from the stop; a graph that is simply stopped (the user's "no") is left alone.
TEST(QuietRetry, StopWithoutAFlowCountsFromTheStopAndAStoppedGraphIsLeftAlone)
{
    QuietRetry retry;
    EXPECT_EQ(retry.Tick(1000, false, false), RetryStep::Nothing);
    EXPECT_EQ(retry.Tick(9000, true, false), RetryStep::Nothing);  // never flowed: no waiting text
    retry.Tick(10000, true, true);
    // A channel switch pauses the stream for a while: no waiting text after it.
    retry.RestartRunning(14000);
    EXPECT_EQ(retry.Tick(15000, true, false), RetryStep::Nothing);
    retry.GraphStopped(20000);
    // A minute after the stop the last start is made; only after it the question.
    EXPECT_EQ(retry.Tick(80000, false, false), RetryStep::StartAgain);
    EXPECT_EQ(retry.Tick(80001, false, false), RetryStep::Ask);
}

// A receiver that answers but refuses the stream is asked about at the first quiet start it
// refuses, not after a minute of starts; one that did not answer is tried again.
TEST(QuietRetry, AStartTheReceiverRefusesIsAskedAboutAtOnce)
{
    QuietRetry retry;
    retry.Tick(1000, true, true);
    retry.GraphStopped(16000);
    EXPECT_EQ(retry.Tick(17000, false, false), RetryStep::StartAgain);  // nobody answered
    EXPECT_EQ(retry.Tick(19000, false, false), RetryStep::StartAgain);
    EXPECT_EQ(retry.StartRefused(), RetryStep::Ask);  // the receiver is back, refusing
    EXPECT_FALSE(retry.Waiting());
    EXPECT_EQ(retry.Tick(21000, false, false), RetryStep::Nothing);
    // Not retrying (the user's own start was refused): nothing to ask here.
    EXPECT_EQ(retry.StartRefused(), RetryStep::Nothing);
}

}  // namespace
}  // namespace satlyx::viewer
