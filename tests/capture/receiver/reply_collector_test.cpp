/*
 * Drives ReceiveReply and AnnouncedReplySize without sockets or real time. ScriptedSource releases
 * its pieces as the virtual clock reaches their times, and the waits of ReceiveReply on that same
 * clock are what bring the next piece due. Collect runs one reply through the pair, returns the
 * text left in the fixture's buffer and stores the virtual duration in elapsedMs, which the next
 * Collect overwrites. The duration shows which rule ended a reply: no first byte, silence, a
 * closed connection or a complete announced body.
 */
#include "capture/receiver/reply_collector.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "capture/queue/sample_queue.h"
#include "tests/capture/support/fake_services.h"

namespace satlyx::capture {
namespace {

// A reply that arrives in pieces at given times of the virtual clock, on a connection that the
// sender closes at closedAtMs (never when unset).
class ScriptedSource final : public ReplySource {
   public:
    struct Piece {
        uint32_t atMs;
        std::string bytes;
    };
    ScriptedSource(testing::VirtualClockServices& clock, std::deque<Piece> pieces)
        : clock_(clock), pieces_(std::move(pieces))
    {
    }
    std::optional<size_t> Available() override
    {
        // An empty optional stands for a failed query; a connection on which nothing has arrived
        // yet gives 0 instead.
        if (failQuery) return std::nullopt;
        Arrive();
        return pending_.size();
    }
    long Receive(uint8_t* buffer, size_t capacity) override
    {
        Arrive();
        // Never blocks: with nothing pending it returns 0, and bytes beyond the capacity stay
        // pending for the next call.
        size_t n = std::min(capacity, pending_.size());
        std::copy_n(pending_.begin(), n, buffer);
        pending_.erase(0, n);
        return static_cast<long>(n);
    }
    bool Closed() override
    {
        Arrive();
        // The close shows only once every piece has arrived and been read, so a close time equal
        // to the last piece's time loses no bytes.
        return closedAtMs && clock_.NowMs() >= *closedAtMs && pending_.empty() && pieces_.empty();
    }
    bool failQuery = false;
    std::optional<uint32_t> closedAtMs;

   private:
    void Arrive()
    {
        // A piece due exactly now counts as arrived. Only the front is looked at, so pieces must
        // be listed in rising order of time; an earlier one behind a later one would be held back.
        while (!pieces_.empty() && pieces_.front().atMs <= clock_.NowMs()) {
            pending_ += pieces_.front().bytes;
            pieces_.pop_front();
        }
    }
    testing::VirtualClockServices& clock_;
    std::deque<Piece> pieces_;
    std::string pending_;
};

class ReceiveReplyTest : public ::testing::Test {
   protected:
    ReceiveReplyTest() { buffer.Allocate(kReplyBufferSize, 1); }

    std::string Collect(std::deque<ScriptedSource::Piece> pieces, CallResult expected,
                        std::optional<uint32_t> closedAtMs = std::nullopt)
    {
        uint32_t start = clock.NowMs();
        // Piece times count from the start of the call, because the clock runs on between the
        // cases of a table: in a call that starts at 1200, a piece at 100 is due at 1300.
        for (auto& piece : pieces) piece.atMs += start;
        ScriptedSource source(clock, std::move(pieces));
        if (closedAtMs) source.closedAtMs = start + *closedAtMs;
        EXPECT_EQ(ReceiveReply(source, &buffer, clock), expected);
        std::string text(buffer.AvailableCount(0), '\0');
        buffer.Read(0, reinterpret_cast<uint8_t*>(text.data()), text.size());
        elapsedMs = clock.NowMs() - start;
        return text;
    }

    testing::VirtualClockServices clock;
    SampleQueue buffer;
    uint32_t elapsedMs = 0;
};

TEST_F(ReceiveReplyTest, NothingWithinTwoSecondsIsAnEmptySuccess)
{
    // The only piece is due 500 ms after the two second limit, so it is never taken.
    EXPECT_EQ(Collect({{2500, "HTTP/1.0 200 OK\r\n\r\n511\n"}}, CallResult::Ok), "");
    EXPECT_EQ(elapsedMs, 2000u);
}

TEST_F(ReceiveReplyTest, EndsAfterTwelveSilentWaitsOfFiftyMilliseconds)
{
    struct Case {
        uint32_t secondPieceAfterMs;
        std::string expected;
        uint32_t elapsedMs;  // 600 ms after the last piece taken
    };
    // First case: the second piece comes at 100 + 500 = 600 and restarts the silence, which ends
    // at 600 + 12 * 50 = 1200. Second case: it is due at 700, just when the twelfth wait after the
    // first piece ends, and is left out.
    const Case cases[] = {
        {500, "HTTP/1.0 200 OK\r\n\r\n1\n2\n", 1200},  // within the silent waits
        {600, "HTTP/1.0 200 OK\r\n\r\n1\n", 700},      // the twelfth wait ends the reply
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            Collect({{100, "HTTP/1.0 200 OK\r\n\r\n1\n"}, {100 + c.secondPieceAfterMs, "2\n"}},
                    CallResult::Ok),
            c.expected)
            << c.secondPieceAfterMs;
        EXPECT_EQ(elapsedMs, c.elapsedMs);
    }
}

TEST_F(ReceiveReplyTest, PiecesWithPausesBelowTheSilenceStayOneReplyOnAnOpenConnection)
{
    // Each pause is 500 ms, under the 600 ms of silence, although the whole reply takes far longer
    // than that. The end comes at 1600 + 600 = 2200.
    EXPECT_EQ(Collect({{100, "HTTP/1.0 200 OK\r\n\r\n"},
                       {600, "511\n"},
                       {1100, "512\n"},
                       {1600, "x\n"}},
                      CallResult::Ok),
              "HTTP/1.0 200 OK\r\n\r\n511\n512\nx\n");
    EXPECT_EQ(elapsedMs, 2200u);
}

TEST_F(ReceiveReplyTest, TheReceiverClosingTheConnectionEndsTheReplyAtOnce)
{
    struct Case {
        const char* name;
        std::deque<ScriptedSource::Piece> pieces;
        uint32_t closedAtMs;
        std::string expected;
        uint32_t elapsedMs;
    };
    // Silence alone would end the first two replies at 400 + 600 = 1000 and the third at 2000, so
    // the shorter times can only come from noticing the close.
    const Case cases[] = {
        {"with the last piece", {{100, "HTTP/1.0 200 OK\r\n\r\n1\n"}, {400, "2\n"}}, 400,
         "HTTP/1.0 200 OK\r\n\r\n1\n2\n", 400},
        {"after a pause", {{100, "HTTP/1.0 200 OK\r\n\r\n1\n"}, {400, "2\n"}}, 550,
         "HTTP/1.0 200 OK\r\n\r\n1\n2\n", 550},
        {"without an answer", {}, 300, "", 300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Collect(c.pieces, CallResult::Ok, c.closedAtMs), c.expected) << c.name;
        EXPECT_EQ(elapsedMs, c.elapsedMs) << c.name;
    }
}

TEST_F(ReceiveReplyTest, ACompleteContentLengthBodyEndsTheReplyOnAnOpenConnection)
{
    struct Case {
        const char* name;
        std::deque<ScriptedSource::Piece> pieces;
        std::string expected;
        uint32_t elapsedMs;
    };
    // The body is counted in bytes, line feeds included: "511\n512\n" is 8, so the reply ends at
    // 450 when its second piece arrives, with no silence after it. The cut body has 2 of 9 bytes
    // and ends at 100 + 600 = 700.
    const Case cases[] = {
        {"body in two pieces",
         {{100, "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n511\n"}, {450, "512\n"}},
         "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n511\n512\n", 450},
        {"header cut between pieces, lower case",
         {{100, "HTTP/1.0 200 OK\r\ncontent-len"}, {300, "gth:4\r\n\r\n"}, {500, "1\n2\n"}},
         "HTTP/1.0 200 OK\r\ncontent-length:4\r\n\r\n1\n2\n", 500},
        {"empty body", {{100, "HTTP/1.0 204 No Content\nContent-Length: 0\n\n"}},
         "HTTP/1.0 204 No Content\nContent-Length: 0\n\n", 100},
        // Shorter than announced: the rest never comes, so silence ends it.
        {"body cut short", {{100, "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n1\n"}},
         "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n1\n", 700},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Collect(c.pieces, CallResult::Ok), c.expected) << c.name;
        EXPECT_EQ(elapsedMs, c.elapsedMs) << c.name;
    }
}

TEST(AnnouncedReplySize, CountsFromTheHeadsEndOnlyForACompleteHttpHead)
{
    // The size covers head and body together: this head has 50 bytes, so 62 is expected whether or
    // not any of the body has arrived.
    const std::string head = "HTTP/1.0 200 OK\r\nServer: x\r\nContent-Length: 12\r\n\r\n";
    EXPECT_EQ(AnnouncedReplySize(head), head.size() + 12);
    EXPECT_EQ(AnnouncedReplySize(head + "body"), head.size() + 12);
    const std::string lfHead = "HTTP/1.0 200 OK\nCONTENT-LENGTH:  3 \n\n";
    EXPECT_EQ(AnnouncedReplySize(lfHead + "abc"), lfHead.size() + 3);
    for (const char* none : {
             "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n",         // head not complete
             "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n12",           // no length
             "HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\n",    // not a number
             "HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n",       // empty
             "HTTP/1.0 200 OK\r\n\r\nContent-Length: 2\r\n\r\n",  // in the body
             "Content-Length: 2\r\n\r\nab",                       // not HTTP
         }) {
        EXPECT_EQ(AnnouncedReplySize(none), std::nullopt) << none;
    }
}

TEST_F(ReceiveReplyTest, ReplyBufferHoldsAtMost524287Bytes)
{
    // One byte more than fits turns the result from Ok to Unexpected. Both pieces are due at time
    // 0, so the size is the only difference between the two calls.
    std::string fits(524287, 'x');
    EXPECT_EQ(Collect({{0, fits}}, CallResult::Ok).size(), fits.size());
    Collect({{0, fits + "y"}}, CallResult::Unexpected);
}

TEST_F(ReceiveReplyTest, FailedQueryBeforeTheFirstByteFails)
{
    ScriptedSource source(clock, {});
    source.failQuery = true;
    EXPECT_EQ(ReceiveReply(source, &buffer, clock), CallResult::Failed);
    // The query would still fail here, yet the result is Unexpected and not Failed: the null
    // buffer decides first.
    EXPECT_EQ(ReceiveReply(source, nullptr, clock), CallResult::Unexpected);
}

}  // namespace
}  // namespace satlyx::capture
