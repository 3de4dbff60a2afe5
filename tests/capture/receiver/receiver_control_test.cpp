/*
 * Runs the receiver client over real loopback connections against small peers that send canned
 * replies. A request goes out, the peer records its head and answers, and the client parses the
 * body into the output arguments and reports a CallResult. The tests cover the exact bytes sent,
 * the parsed values, how the end of a reply is recognised, and what the outputs hold when a reply
 * is incomplete or the receiver cannot be reached.
 */
#include "capture/receiver/receiver_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "tests/capture/support/fake_services.h"
#include "tests/capture/support/loopback_peer.h"

namespace satlyx::capture {
namespace {

using testing::LoopbackPeer;

// The Host line in Headers() spells out the same address, so the two must change together.
constexpr std::string_view kHost = "127.0.0.1";

// The block expected after each request line, closed by the empty line. Host carries no port, so
// one text fits every peer whatever port it listens on.
std::string Headers()
{
    return "User-Agent: JZ\r\nHost: 127.0.0.1\r\nPragma: no-cache\r\n"
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n\r\n";
}

// A control API that answers every request with one canned reply (nothing when it is empty) and
// keeps each connection open until the client closes it.
class CannedReceiver {
   public:
    explicit CannedReceiver(std::string reply)
        : reply_(std::move(reply)), peer_([this](net::Socket& connection) { Serve(connection); })
    {
    }
    uint16_t Port() const { return peer_.Port(); }
    // Returns a copy made under the lock, so a test can look through it while the peer goes on
    // serving.
    std::vector<std::string> Requests()
    {
        std::lock_guard guard(lock_);
        return requests_;
    }

   private:
    void Serve(net::Socket& connection)
    {
        std::string head = LoopbackPeer::ReadRequestHead(connection);
        {
            // Recorded before the reply goes out, so a client that has received an answer can rely
            // on its request being in the list.
            std::lock_guard guard(lock_);
            requests_.push_back(head);
        }
        if (!reply_.empty()) connection.SendAll(reply_.data(), reply_.size());
        // Closing here instead would let the client end the reply on the close, and the cases that
        // depend on silence would no longer test it.
        LoopbackPeer::ReadUntilClosed(connection);
    }

    std::string reply_;
    std::mutex lock_;
    std::vector<std::string> requests_;
    // Declared last, so it is built after the members its callback uses and destroyed before them.
    LoopbackPeer peer_;
};

class ReceiverControlTest : public ::testing::Test {
   protected:
    // Must stay ahead of control, which is constructed from it.
    testing::ScaledServices services{10};
    ReceiverControl control{services};
};

// Each row pairs a reply body with the request line it should cause and a check that makes the
// call and inspects the result. All rows share one ReceiverControl, so a value left over from an
// earlier call would also show up here.
TEST_F(ReceiverControlTest, ReadingRequestsSendTheirLineAndParseTheBody)
{
    struct Case {
        std::string body;
        std::string requestLine;
        std::function<void(ReceiverControl&, uint16_t)> check;
    };
    const Case cases[] = {
        {"511\n512\n", "GET /control/zapto?getpids HTTP/1.0\r\n",
         [](ReceiverControl& c, uint16_t port) {
             StreamPids pids;
             EXPECT_EQ(c.RequestPids(kHost, port, pids), CallResult::Ok);
             EXPECT_EQ(pids.video, 511);
             EXPECT_EQ(pids.audio, 512);
         }},
        {"720\n576\n5000000\n16:9\n", "GET /control/info?streaminfo HTTP/1.0\r\n",
         [](ReceiverControl& c, uint16_t port) {
             PictureInfo info;
             EXPECT_EQ(c.RequestStreamInfo(kHost, port, info), CallResult::Ok);
             EXPECT_EQ(info.width, 720);
             EXPECT_EQ(info.height, 576);
             // The body says 16:9, so the 4:3 flag is 0.
             EXPECT_EQ(info.aspect4by3, 0);
         }},
        {"12\n", "GET /control/zapto HTTP/1.0\r\n",
         [](ReceiverControl& c, uint16_t port) {
             int32_t channel = 0;
             EXPECT_EQ(c.RequestCurrentChannel(kHost, port, channel), CallResult::Ok);
             EXPECT_EQ(channel, 12);
         }},
        {"1 Alpha\n2 Beta\n3 Gamma", "GET /control/channellist HTTP/1.0\r\n",
         [](ReceiverControl& c, uint16_t port) {
             EXPECT_EQ(c.RequestChannelList(kHost, port), CallResult::Ok);
             // Indices start at 0, so the list ends with Beta. The text "3 Gamma" has no line end
             // after it and is not expected in the list.
             EXPECT_EQ(c.Channels().LastIndex(), 1);
             EXPECT_EQ(c.Channels().Name(1), "Beta");
         }},
        {"a 1699999000 600 Alt\nb 1699999600 3600 Jetzt\nc 1700003200 600 Bald\n",
         "GET /control/epg?7 HTTP/1.0\r\n",
         [](ReceiverControl& c, uint16_t port) {
             std::string line;
             EXPECT_EQ(c.RequestCurrentEvent(kHost, port, 7, line), CallResult::Ok);
             // The entries join without a gap: 1699999000 + 600 = 1699999600, and 1699999600 +
             // 3600 = 1700003200. The middle one is expected, with its identifier but without the
             // line end.
             EXPECT_EQ(line, "b 1699999600 3600 Jetzt");
         }},
        {"Tatort\nKrimi\n", "GET /control/epg?eventid=4e2f HTTP/1.0\r\n",
         [](ReceiverControl& c, uint16_t port) {
             std::string details;
             EXPECT_EQ(c.RequestEventDetails(kHost, port, "4e2f", details), CallResult::Ok);
             // Here the body comes back whole, with both line ends.
             EXPECT_EQ(details, "Tatort\nKrimi\n");
         }},
        {"radio\n", "GET /control/setmode?status HTTP/1.0\r\n",
         [](ReceiverControl& c, uint16_t port) {
             ReceiverMode mode = ReceiverMode::Unknown;
             EXPECT_EQ(c.RequestModeStatus(kHost, port, mode), CallResult::Ok);
             EXPECT_EQ(mode, ReceiverMode::Radio);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestLine);
        // A new receiver for each row keeps its list to a single request, so the count below also
        // catches a call that sends twice.
        CannedReceiver receiver("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + c.body);
        c.check(control, receiver.Port());
        ASSERT_EQ(receiver.Requests().size(), 1u);
        EXPECT_EQ(receiver.Requests()[0], c.requestLine + Headers());
    }
}

// A reply that does not start as HTTP makes the zap fail, but no reply at all counts as success,
// since the request was sent.
TEST_F(ReceiverControlTest, ZapNeedsAnHttpReplyOrSilence)
{
    struct Case {
        std::string reply;
        CallResult expected;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nok\n", CallResult::Ok},
        {"garbage\r\n\r\n", CallResult::Failed},
        {"", CallResult::Ok},
    };
    for (const auto& c : cases) {
        CannedReceiver receiver(c.reply);
        EXPECT_EQ(control.RequestZap(kHost, receiver.Port(), 42), c.expected) << c.reply;
        EXPECT_EQ(receiver.Requests().at(0), "GET /control/zapto?42 HTTP/1.0\r\n" + Headers());
    }
}

// Sums the waits asked for, in the receiver access's own milliseconds.
class CountingServices final : public testing::ScaledServices {
   public:
    void PumpingWait(uint32_t ms) override
    {
        // Adds up the requested time before the base class handles the wait, so the total does not
        // depend on how long the wait really lasts.
        waitedMs += ms;
        ScaledServices::PumpingWait(ms);
    }
    std::atomic<uint32_t> waitedMs{0};
};

TEST(ReceiverControlReplyEnd, ClosedOrCompleteRepliesEndWithoutWaitingForSilence)
{
    const std::string body = "511\n512\n";
    const std::string bare = "HTTP/1.0 200 OK\r\n\r\n" + body;
    // The length of 8 covers both body lines, 4 bytes each with the line end.
    const std::string sized = "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n" + body;
    struct Case {
        const char* name;
        std::string reply;
        bool closes;
        // Whether the client has nothing but silence to tell it that the reply is over.
        bool silenceEnds;
    };
    const Case cases[] = {
        {"closed after the reply", bare, true, false},
        {"open, Content-Length complete", sized, false, false},
        {"open, no length: silence", bare, false, true},
    };
    for (const auto& c : cases) {
        LoopbackPeer peer([&](net::Socket& connection) {
            LoopbackPeer::ReadRequestHead(connection);
            connection.SendAll(c.reply.data(), c.reply.size());
            if (c.closes) {
                // Ends only the sending direction, so the client sees the end of the data while
                // the peer can still read until the client closes.
                connection.ShutdownSend();
            }
            LoopbackPeer::ReadUntilClosed(connection);
        });
        CountingServices services;
        ReceiverControl control(services);
        StreamPids pids;
        EXPECT_EQ(control.RequestPids(kHost, peer.Port(), pids), CallResult::Ok) << c.name;
        EXPECT_EQ(pids.video, 511) << c.name;
        EXPECT_EQ(pids.audio, 512) << c.name;
        // The silence rule alone waits at least 550 ms after the last byte.
        EXPECT_EQ(services.waitedMs >= 550, c.silenceEnds) << c.name << ": " << services.waitedMs;
    }
}

// The empty line that ends the headers never comes, so 511 in the X header must not be taken for a
// video PID. The outputs start at other values to show that they are reset. Missing PIDs still
// give Ok, while a missing channel number is a failure.
TEST_F(ReceiverControlTest, ReplyWithoutBodyLeavesOutputsInitial)
{
    CannedReceiver receiver("HTTP/1.0 200 OK\r\nX: 511\r\n");
    StreamPids pids{5, 6};
    EXPECT_EQ(control.RequestPids(kHost, receiver.Port(), pids), CallResult::Ok);
    EXPECT_EQ(pids.video, 0);
    EXPECT_EQ(pids.audio, 0);
    int32_t channel = 9;
    EXPECT_EQ(control.RequestCurrentChannel(kHost, receiver.Port(), channel), CallResult::Failed);
    EXPECT_EQ(channel, 0);
}

TEST_F(ReceiverControlTest, UnreadRequestsSucceedOnceSent)
{
    CannedReceiver receiver("");
    EXPECT_EQ(control.RequestPlaybackControl(kHost, receiver.Port(), PlaybackAction::StopPlayback),
              CallResult::Ok);
    EXPECT_EQ(control.RequestModeSwitch(kHost, receiver.Port(), true), CallResult::Ok);
    auto requests = receiver.Requests();
    // Two calls make three requests, because a mode switch sends the setmode line and then the
    // control panel line.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "GET /control/zapto?stopplayback HTTP/1.0\r\n" + Headers());
    EXPECT_EQ(requests[1], "GET /control/setmode?tv HTTP/1.0\r\n" + Headers());
    EXPECT_EQ(requests[2], "GET /cgi-bin/controlpanel.cgi?tvmode HTTP/1.0\r\n" + Headers());
}

TEST_F(ReceiverControlTest, UnreachableReceiverFailsEveryRequest)
{
    uint16_t port = testing::UnusedLoopbackPort();
    StreamPids pids;
    PictureInfo info;
    int32_t channel = 0;
    std::string text;
    // Starts as Tv so that the check for Unknown proves the failed call reset it.
    ReceiverMode mode = ReceiverMode::Tv;
    EXPECT_EQ(control.RequestZap(kHost, port, 1), CallResult::Failed);
    EXPECT_EQ(control.RequestPids(kHost, port, pids), CallResult::Failed);
    EXPECT_EQ(control.RequestStreamInfo(kHost, port, info), CallResult::Failed);
    EXPECT_EQ(control.RequestCurrentChannel(kHost, port, channel), CallResult::Failed);
    EXPECT_EQ(control.RequestChannelList(kHost, port), CallResult::Failed);
    EXPECT_EQ(control.Channels().LastIndex(), -1);
    EXPECT_EQ(control.RequestCurrentEvent(kHost, port, 1, text), CallResult::Failed);
    EXPECT_EQ(control.RequestEventDetails(kHost, port, "1", text), CallResult::Failed);
    EXPECT_EQ(control.RequestPlaybackControl(kHost, port, PlaybackAction::StartPlayback),
              CallResult::Failed);
    EXPECT_EQ(control.RequestModeSwitch(kHost, port, false), CallResult::Failed);
    EXPECT_EQ(control.RequestModeStatus(kHost, port, mode), CallResult::Failed);
    EXPECT_EQ(mode, ReceiverMode::Unknown);
    // A host name with spaces gives the same result as a refused connection.
    EXPECT_EQ(control.RequestPids("no host name here", port, pids), CallResult::Failed);
}

// 0 means that something answered. An open port and a refused connection both count, since a
// refusal also shows that a host is there. -1 means nobody did.
TEST_F(ReceiverControlTest, ProbeCountsARefusalAsAnAnswer)
{
    CannedReceiver receiver("");
    EXPECT_EQ(control.ProbePort(kHost, receiver.Port()), 0);
    EXPECT_EQ(control.ProbePort(kHost, testing::UnusedLoopbackPort()), 0);
    EXPECT_EQ(control.ProbePort("0.0.0.0", 23), -1);  // address 0 is nobody
}

}  // namespace
}  // namespace satlyx::capture
