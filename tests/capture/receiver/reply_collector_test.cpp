#include "capture/receiver/reply_collector.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "capture/queue/sample_queue.h"
#include "tests/capture/support/fake_services.h"

namespace satlyx::capture {
namespace {

// A reply that arrives in pieces at given times of the virtual clock.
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
        if (failQuery) return std::nullopt;
        Arrive();
        return pending_.size();
    }
    long Receive(uint8_t* buffer, size_t capacity) override
    {
        Arrive();
        size_t n = std::min(capacity, pending_.size());
        std::copy_n(pending_.begin(), n, buffer);
        pending_.erase(0, n);
        return static_cast<long>(n);
    }
    bool failQuery = false;

   private:
    void Arrive()
    {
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

    std::string Collect(std::deque<ScriptedSource::Piece> pieces, CallResult expected)
    {
        uint32_t start = clock.NowMs();
        for (auto& piece : pieces) piece.atMs += start;
        ScriptedSource source(clock, std::move(pieces));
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

TEST_F(ReceiveReplyTest, ReplyBufferHoldsAtMost524287Bytes)
{
    std::string fits(524287, 'x');
    EXPECT_EQ(Collect({{0, fits}}, CallResult::Ok).size(), fits.size());
    Collect({{0, fits + "y"}}, CallResult::Unexpected);
}

TEST_F(ReceiveReplyTest, FailedQueryBeforeTheFirstByteFails)
{
    ScriptedSource source(clock, {});
    source.failQuery = true;
    EXPECT_EQ(ReceiveReply(source, &buffer, clock), CallResult::Failed);
    EXPECT_EQ(ReceiveReply(source, nullptr, clock), CallResult::Unexpected);
}

}  // namespace
}  // namespace satlyx::capture
