#include "capture/stream/stream_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::capture {
namespace {

TEST(StreamRequest, PidInLowerCaseHexWithTheUdpPortInUdpMode)
{
    EXPECT_EQ(StreamRequest(0x1FF, 0), "GET /1ff HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StreamRequest(0x200, kAudioUdpPort), "GET /200,30001 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StreamRequest(0x20, kVideoUdpPort), "GET /20,30000 HTTP/1.0\r\n\r\n");
}

TEST(SplitDatagram, PayloadThenBigEndianSequenceNumber)
{
    std::vector<uint8_t> datagram(1316 + 4, 0x47);
    datagram[1316] = 0x01;
    datagram[1317] = 0x02;
    datagram[1318] = 0x03;
    datagram[1319] = 0x04;
    auto split = SplitDatagram(datagram.data(), datagram.size());
    ASSERT_TRUE(split);
    EXPECT_EQ(split->payloadLength, 1316u);
    EXPECT_EQ(split->sequence, 0x01020304u);
    EXPECT_FALSE(SplitDatagram(datagram.data(), 3));
    EXPECT_EQ(SplitDatagram(datagram.data(), 4)->payloadLength, 0u);
}

TEST(OutputQueueCapacity, SizedByTheWantedStreams)
{
    EXPECT_EQ(OutputQueueCapacity(true, true), 4718592u);
    EXPECT_EQ(OutputQueueCapacity(true, false), 4194304u);
    EXPECT_EQ(OutputQueueCapacity(false, true), 524288u);
    EXPECT_EQ(OutputQueueCapacity(false, false), 0u);
}

TEST(ChooseHandOver, Table)
{
    struct Case {
        bool video, audio, programStream;
        HandOver expected;
    };
    const Case cases[] = {
        {true, true, true, HandOver::Multiplex},
        {true, true, false, HandOver::Nothing},
        {true, false, true, HandOver::VideoElementary},
        {true, false, false, HandOver::VideoElementary},
        {false, true, true, HandOver::AudioElementary},
        {false, true, false, HandOver::AudioElementary},
        {false, false, true, HandOver::Nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseHandOver(c.video, c.audio, c.programStream), c.expected)
            << c.video << c.audio << c.programStream;
    }
}

TEST(SequenceTracker, TellsLossLatenessAndRestartApart)
{
    using enum DatagramOrder;
    constexpr uint32_t kFar = SequenceTracker::kMaxLoss + 1;
    struct Case {
        const char* name;
        std::vector<uint32_t> sequence;
        std::vector<DatagramOrder> orders;
        uint32_t expectedAfter;
    };
    const Case cases[] = {
        {"in order", {0, 1, 2, 3}, {Next, Next, Next, Next}, 4},
        // The first datagram opens the count wherever the sender starts it.
        {"first not 0", {7, 8, 9}, {Next, Next, Next}, 10},
        {"one lost", {5, 6, 8, 9}, {Next, Next, AfterLoss, Next}, 10},
        {"two swapped", {0, 2, 1, 3}, {Next, AfterLoss, Late, Next}, 4},
        {"repeated", {0, 1, 1, 2}, {Next, Next, Late, Next}, 3},
        {"across the wrap", {0xFFFFFFFE, 0xFFFFFFFF, 1}, {Next, Next, AfterLoss}, 2},
        {"restarted ahead", {0, 1, 2 + kFar, 3 + kFar}, {Next, Next, Restart, Next}, 4 + kFar},
        {"restarted behind", {kFar + 5, 0, 1}, {Next, Restart, Next}, 2},
        // One stray datagram numbered ahead: the real ones that follow are late, until a run
        // of them in order takes the count back.
        {"stray ahead",
         {0, 1, 2, 1502, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {Next, Next, Next, AfterLoss, Late, Late, Late, Late, Late, Late, Late, Restart, Next},
         12},
        {"counter restarted at 0",
         {500, 501, 0, 1, 2, 3, 4, 5, 6, 7, 8},
         {Next, Next, Late, Late, Late, Late, Late, Late, Late, Restart, Next},
         9},
        // Late datagrams that do not follow one another are reordering, not a restart.
        {"late but out of order",
         {20, 21, 3, 5, 7, 9, 11, 13, 15, 17, 22},
         {Next, Next, Late, Late, Late, Late, Late, Late, Late, Late, Next},
         23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceTracker tracker;
        std::vector<DatagramOrder> orders;
        for (uint32_t sequence : c.sequence) orders.push_back(tracker.Receive(sequence));
        EXPECT_EQ(orders, c.orders);
        EXPECT_EQ(tracker.Expected(), c.expectedAfter);
    }
}

TEST(DatagramSenderFilter, TakesOnlyTheReceiversStream)
{
    using enum SenderVerdict;
    constexpr uint32_t kReceiver = 0x7F000005;
    const DatagramSender first{kReceiver, 40000};
    const DatagramSender other{kReceiver, 40001};
    const DatagramSender elsewhere{0x7F000009, 40000};
    struct Step {
        DatagramSender from;
        uint32_t sequence;
        SenderVerdict verdict;
    };
    struct Case {
        const char* name;
        std::optional<EndedStream> previous;
        std::vector<Step> steps;
    };
    std::vector<Step> takeover = {{first, 0, Take}};
    for (uint32_t i = 0; i < DatagramSenderFilter::kNewSenderRun; ++i) {
        takeover.push_back(
            {other, i, i + 1 < DatagramSenderFilter::kNewSenderRun ? Hold : NewSender});
    }
    takeover.push_back({other, 8, Take});
    takeover.push_back({first, 1, Hold});
    // A count far on may be an older session's tail: held, and taken only when it keeps going.
    std::vector<Step> farCount = {{other, 90000, Hold}, {first, 0, Take}};
    std::vector<Step> farCountAlone;
    for (uint32_t i = 0; i < DatagramSenderFilter::kFarCountRun; ++i) {
        farCountAlone.push_back(
            {first, 90000 + i, i + 1 < DatagramSenderFilter::kFarCountRun ? Hold : Take});
    }
    const Case cases[] = {
        {"another address",
         std::nullopt,
         {{elsewhere, 0, Ignore}, {first, 0, Take}, {elsewhere, 1, Ignore}}},
        {"first port heard stays",
         std::nullopt,
         {{first, 7, Take}, {other, 0, Hold}, {first, 8, Take}}},
        {"far count gives way to a count from 0", std::nullopt, farCount},
        {"far count alone is taken after a run", std::nullopt, farCountAlone},
        {"a new socket takes over after a run", std::nullopt, takeover},
        // The current sender between them breaks the run.
        {"run broken by the sender",
         std::nullopt,
         {{first, 0, Take},
          {other, 0, Hold},
          {other, 1, Hold},
          {first, 1, Take},
          {other, 2, Hold}}},
        // The last session's sender goes on counting after the switch: held while it may be
        // this session's, left out once the new one is taken.
        {"previous session",
         EndedStream{first, 3000},
         {{first, 3000, Hold}, {other, 0, Take}, {first, 3001, Ignore}, {other, 1, Take}}},
        // A receiver that sends every session from one port: the new count is taken, and the
        // old one's numbers are left out beside it.
        {"same port, new count",
         EndedStream{first, 3000},
         {{first, 3001, Hold}, {first, 0, Take}, {first, 3002, Ignore}, {first, 1, Take}}},
        // One port and one count that carries on over sessions: after a run it is this
        // session's stream.
        {"same port, count carries on",
         EndedStream{first, 3000},
         {{first, 3000, Hold}, {first, 3001, Hold}, {first, 3002, Hold}, {first, 3003, Hold},
          {first, 3004, Hold}, {first, 3005, Hold}, {first, 3006, Hold}, {first, 3007, Take},
          {first, 3008, Take}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatagramSenderFilter filter(kReceiver, c.previous);
        for (const Step& step : c.steps) {
            EXPECT_EQ(filter.Judge(step.from, step.sequence), step.verdict) << step.sequence;
        }
    }
}

// The datagrams of a switch as a receiver of each kind sends them, through the filter and the
// way the stream thread uses its verdicts: held datagrams go into the stream when their run is
// taken, a new sender starts the stream again. Counts what of the new session's stream is
// missing at the end and what of the old one is in it.
struct SwitchOutcome {
    size_t lost = 0;
    size_t old = 0;
};

struct SentDatagram {
    DatagramSender from;
    uint32_t sequence;
    bool current;  // this session's, not the previous one's
};

SwitchOutcome RunSwitch(std::optional<EndedStream> previous,
                        const std::vector<SentDatagram>& datagrams)
{
    constexpr uint32_t kReceiver = 0x7F000005;
    if (previous) previous->sender.address = kReceiver;
    DatagramSenderFilter filter(kReceiver, previous);
    std::vector<SentDatagram> stream;
    std::vector<SentDatagram> held;
    for (SentDatagram d : datagrams) {
        d.from.address = kReceiver;
        const SenderVerdict verdict = filter.Judge(d.from, d.sequence);
        const bool runGoesOn = !held.empty() && held.back().from == d.from &&
                               held.back().sequence + 1 == d.sequence;
        if (verdict == SenderVerdict::Ignore) continue;
        if (verdict != SenderVerdict::Take && verdict != SenderVerdict::NewSender) {
            if (!runGoesOn) held.clear();
            held.push_back(d);
            continue;
        }
        if (verdict == SenderVerdict::NewSender) stream.clear();
        if (runGoesOn) stream.insert(stream.end(), held.begin(), held.end());
        held.clear();
        stream.push_back(d);
    }
    SwitchOutcome outcome;
    size_t current = 0;
    for (const SentDatagram& d : datagrams) current += d.current;
    for (const SentDatagram& d : stream) {
        if (d.current) {
            --current;
        } else {
            ++outcome.old;
        }
    }
    outcome.lost = current;
    return outcome;
}

// Every kind of receiver, every length of the session before: at most a handful of the new
// session's datagrams go missing, and none of the old session's get in.
TEST(DatagramSenderFilter, EveryReceiverKindKeepsTheNewSessionAfterASwitch)
{
    constexpr size_t kHandful = 4;
    constexpr uint32_t kSent = 300;
    const DatagramSender oldPort{0, 40000};
    const DatagramSender newPort{0, 40001};
    struct Case {
        bool samePort;
        bool countCarriesOn;
        uint32_t previousLength;
        // The previous session's stream goes on beside the new one: this many of its
        // datagrams first, then one between each two of the new session's.
        uint32_t oldTailFirst;
        bool interleaved;
    };
    std::vector<Case> cases;
    for (bool samePort : {true, false}) {
        for (bool carriesOn : {false, true}) {
            for (uint32_t length : {16u, 17u, 5000u}) {
                cases.push_back({samePort, carriesOn, length, 0, false});
            }
        }
        // One count shared by both streams cannot be told apart by its numbers: a tail only
        // for a count from 0, or for a new port.
        for (uint32_t length : {16u, 5000u}) {
            cases.push_back({samePort, false, length, 0, true});
            cases.push_back({samePort, false, length, 12, true});
        }
    }
    cases.push_back({false, true, 5000, 12, true});
    for (const Case& c : cases) {
        const std::string name = std::string(c.samePort ? "same port" : "new port") +
                                 (c.countCarriesOn ? ", count carries on" : ", count from 0") +
                                 ", previous " + std::to_string(c.previousLength) +
                                 (c.interleaved ? ", old tail " + std::to_string(c.oldTailFirst) +
                                                      " first, then interleaved"
                                                : "");
        SCOPED_TRACE(name);
        const DatagramSender sender = c.samePort ? oldPort : newPort;
        const uint32_t first = c.countCarriesOn ? c.previousLength + c.oldTailFirst : 0;
        uint32_t oldNext = c.previousLength;
        std::vector<SentDatagram> sent;
        for (uint32_t i = 0; i < c.oldTailFirst; ++i) sent.push_back({oldPort, oldNext++, false});
        for (uint32_t i = 0; i < kSent; ++i) {
            sent.push_back({sender, first + i, true});
            if (c.interleaved && i < 40) sent.push_back({oldPort, oldNext++, false});
        }
        const SwitchOutcome outcome = RunSwitch(EndedStream{oldPort, c.previousLength}, sent);
        EXPECT_LE(outcome.lost, kHandful) << "lost " << outcome.lost;
        EXPECT_EQ(outcome.old, 0u);
    }
}

// Without a previous session (a new process): a far count from a port not known is held, not
// lost, and gives way to a count from 0 with nothing of it in the stream.
TEST(DatagramSenderFilter, AFarCountIsHeldNotLost)
{
    const DatagramSender stale{0, 40000};
    const DatagramSender live{0, 40001};
    std::vector<SentDatagram> farOnly;
    for (uint32_t i = 0; i < 100; ++i) farOnly.push_back({live, 90000 + i, true});
    SwitchOutcome outcome = RunSwitch(std::nullopt, farOnly);
    EXPECT_EQ(outcome.lost, 0u);

    std::vector<SentDatagram> staleFirst;
    for (uint32_t i = 0; i < 20; ++i) staleFirst.push_back({stale, 100000 + i, false});
    for (uint32_t i = 0; i < 100; ++i) staleFirst.push_back({live, i, true});
    outcome = RunSwitch(std::nullopt, staleFirst);
    EXPECT_EQ(outcome.lost, 0u);
    EXPECT_EQ(outcome.old, 0u);
}

}  // namespace
}  // namespace satlyx::capture
