#include "capture/stream/stream_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/bytes/byte_order.h"
#include "tests/capture/support/fake_services.h"
#include "tests/capture/support/loopback_peer.h"

namespace satlyx::capture {
namespace {

using testing::LoopbackPeer;
using namespace std::chrono_literals;

constexpr std::string_view kHost = "127.0.0.1";

// Waits (really) up to 5 s for condition.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// A UDP port on loopback that is free right now.
uint16_t FreeUdpPort()
{
    net::Socket socket = net::Socket::OpenUdp();
    socket.Bind(net::kAnyAddress, 0);
    return socket.LocalPort().value_or(0);
}

// MPEG audio PES packets (stream id C0) whose payloads start with a Layer II frame header, as the
// receiver sends them.
std::string AudioPes(int count, size_t payload = 576)
{
    std::string stream;
    for (int i = 0; i < count; ++i) {
        std::string packet = {0,
                              0,
                              1,
                              static_cast<char>(0xC0),
                              0,
                              0,
                              static_cast<char>(0x80),
                              static_cast<char>(0x80),
                              5};
        uint64_t pts = 90000 + static_cast<uint64_t>(i) * 2160;
        packet += static_cast<char>(0x21 | ((pts >> 29) & 0x0E));
        packet += static_cast<char>(pts >> 22);
        packet += static_cast<char>(((pts >> 14) & 0xFE) | 1);
        packet += static_cast<char>(pts >> 7);
        packet += static_cast<char>(((pts << 1) & 0xFE) | 1);
        std::string frame(payload, 0x55);
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(0xFD);
        frame[2] = static_cast<char>(0x84);
        packet += frame;
        PutUInt16BE(reinterpret_cast<uint8_t*>(packet.data() + 4),
                    static_cast<uint16_t>(packet.size() - 6));
        stream += packet;
    }
    return stream;
}

// The receiver's streaming server: records each stream request and hands the connection to a
// feeder; the connection stays open until the session closes it.
class StreamServer {
   public:
    using Feeder = std::function<void(net::Socket&, const std::string& request)>;
    explicit StreamServer(Feeder feeder)
        : feeder_(std::move(feeder)), peer_([this](net::Socket& connection) { Serve(connection); })
    {
    }
    uint16_t Port() const { return peer_.Port(); }
    std::vector<std::string> Requests()
    {
        std::lock_guard guard(lock_);
        return requests_;
    }
    int ClosedBySession() const { return closed_; }

   private:
    void Serve(net::Socket& connection)
    {
        std::string request = LoopbackPeer::ReadRequestHead(connection);
        if (request.empty()) return;  // a probe whether the receiver answers
        {
            std::lock_guard guard(lock_);
            requests_.push_back(request);
        }
        if (feeder_) feeder_(connection, request);
        LoopbackPeer::ReadUntilClosed(connection, 10000);
        ++closed_;
    }
    Feeder feeder_;
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::atomic<int> closed_{0};
    LoopbackPeer peer_;
};

class StreamSessionTest : public ::testing::Test {
   protected:
    StreamSessionOptions Options()
    {
        StreamSessionOptions options;
        options.videoUdpPort = FreeUdpPort();
        options.audioUdpPort = FreeUdpPort();
        options.pipelineSleep = [](std::chrono::milliseconds) {};
        return options;
    }
    testing::ScaledServices services{10};
};

TEST_F(StreamSessionTest, TcpStreamIsRequestedCountedAndHandedOver)
{
    const std::string audio = AudioPes(40);
    StreamServer server([&](net::Socket& connection, const std::string&) {
        connection.SendAll(audio.data(), audio.size());
    });
    StreamSession session(services, Options());
    ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
    EXPECT_EQ(session.OutputQueue()->Capacity(), 524288u);
    EXPECT_TRUE(Eventually([&] { return session.Statistics().AudioBytes() == audio.size(); }));
    // The audio elementary hand-over passes the payloads on from the first frame header.
    EXPECT_TRUE(Eventually([&] { return session.OutputQueue()->AvailableCount(0) > 0; }));
    EXPECT_EQ(session.Statistics().VideoBytes(), 0u);
    session.StopStreaming();
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"GET /200 HTTP/1.0\r\n\r\n"});
    EXPECT_TRUE(Eventually([&] { return server.ClosedBySession() == 1; }));
    EXPECT_EQ(session.OutputQueue(), nullptr);
    EXPECT_EQ(session.Pipeline(), nullptr);
    EXPECT_TRUE(session.ThreadEnded());
}

TEST_F(StreamSessionTest, BothStreamsWithoutTheProgramStreamConsumerFillNothing)
{
    StreamServer server([&](net::Socket& connection, const std::string& request) {
        std::string data =
            request.find("/1ff") != std::string::npos ? std::string(5000, 'v') : AudioPes(10);
        connection.SendAll(data.data(), data.size());
    });
    StreamSession session(services, Options());
    session.SetProgramStreamConnected(false);
    ASSERT_EQ(session.StartStreaming(0x1FF, 0x200, kHost, server.Port()), CallResult::Ok);
    EXPECT_EQ(session.OutputQueue()->Capacity(), 4718592u);
    EXPECT_TRUE(Eventually([&] {
        return session.Statistics().VideoBytes() == 5000 &&
               session.Statistics().AudioBytes() == AudioPes(10).size();
    }));
    EXPECT_EQ(session.OutputQueue()->AvailableCount(0), 0u);
    session.StopStreaming();
    auto requests = server.Requests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests,
              (std::vector<std::string>{"GET /1ff HTTP/1.0\r\n\r\n", "GET /200 HTTP/1.0\r\n\r\n"}));
}

TEST_F(StreamSessionTest, UdpDatagramsLoseTheirTrailerAndALossIsCountedOnce)
{
    StreamSessionOptions options = Options();
    const uint16_t port = options.audioUdpPort;
    StreamServer server([&](net::Socket&, const std::string&) {
        net::Socket udp = net::Socket::OpenUdp();
        for (uint32_t sequence : {0u, 1u, 2u, 4u}) {
            std::vector<uint8_t> datagram(1316 + 4, 0);
            PutUInt32BE(datagram.data() + 1316, sequence);
            udp.SendTo(datagram.data(), datagram.size(), net::kLoopback, port);
            std::this_thread::sleep_for(50ms);  // one datagram per round
        }
    });
    StreamSession session(services, options);
    session.SetUdpMode(true);
    ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
    EXPECT_TRUE(Eventually([&] { return session.Statistics().AudioBytes() == 4 * 1316u; }));
    EXPECT_EQ(session.StreamGaps(), 1u);
    session.StopStreaming();
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{"GET /200," + std::to_string(port) + " HTTP/1.0\r\n\r\n"});
}

// A sender that restarts its count mid-stream: the datagrams after the restart first look late,
// but once a run of them has come in order they go into the stream, and nothing is lost.
TEST_F(StreamSessionTest, RestartedCountLosesNoAudio)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> sequence;
    };
    std::vector<uint32_t> inOrder(20);
    std::vector<uint32_t> restarted(20);
    for (uint32_t i = 0; i < 20; ++i) {
        inOrder[i] = i;
        restarted[i] = i % 10;
    }
    for (const Case& c : {Case{"in order", inOrder}, Case{"count restarted", restarted}}) {
        SCOPED_TRACE(c.name);
        StreamSessionOptions options = Options();
        const uint16_t port = options.audioUdpPort;
        const std::string packet = AudioPes(1);
        StreamServer server([&](net::Socket&, const std::string&) {
            net::Socket udp = net::Socket::OpenUdp();
            for (uint32_t sequence : c.sequence) {
                std::vector<uint8_t> datagram(packet.begin(), packet.end());
                datagram.resize(packet.size() + 4);
                PutUInt32BE(datagram.data() + packet.size(), sequence);
                udp.SendTo(datagram.data(), datagram.size(), net::kLoopback, port);
                std::this_thread::sleep_for(5ms);
            }
        });
        StreamSession session(services, options);
        session.SetUdpMode(true);
        ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
        EXPECT_TRUE(
            Eventually([&] { return session.Statistics().AudioBytes() == 20 * packet.size(); }));
        // Every payload but the last, which waits for the packet after it.
        EXPECT_TRUE(Eventually([&] {
            return session.OutputQueue()->AvailableCount(0) == 19 * 576u;
        })) << session.OutputQueue()->AvailableCount(0);
        session.StopStreaming();
    }
}

TEST_F(StreamSessionTest, DatagramsFromElsewhereOrFromTheLastSessionStayOut)
{
    StreamSessionOptions options = Options();
    const uint16_t port = options.audioUdpPort;
    auto send = [port](net::Socket& from, uint32_t sequence) {
        std::vector<uint8_t> datagram(1316 + 4, 0);
        PutUInt32BE(datagram.data() + 1316, sequence);
        from.SendTo(datagram.data(), datagram.size(), net::kLoopback, port);
        std::this_thread::sleep_for(20ms);
    };
    // The first session's sender, still sending a moment after the switch.
    net::Socket oldSender = net::Socket::OpenUdp();
    ASSERT_TRUE(oldSender.Bind(net::kLoopback, 0));
    net::Socket stranger = net::Socket::OpenUdp();
    ASSERT_TRUE(stranger.Bind(net::Ipv4Address{0x7F000002}, 0));
    std::atomic<int> sessions{0};
    StreamServer server([&](net::Socket&, const std::string&) {
        if (sessions++ == 0) {
            send(oldSender, 0);
            send(stranger, 1500);  // another program on the network, on the same port
            for (uint32_t sequence : {1u, 2u, 3u}) send(oldSender, sequence);
            return;
        }
        for (uint32_t sequence : {4u, 5u, 6u}) send(oldSender, sequence);
        net::Socket newSender = net::Socket::OpenUdp();
        newSender.Bind(net::kLoopback, 0);
        for (uint32_t sequence : {0u, 1u, 2u}) send(newSender, sequence);
    });
    StreamSession session(services, options);
    session.SetUdpMode(true);
    ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
    EXPECT_TRUE(Eventually([&] { return session.ForeignDatagrams() == 1; }));
    EXPECT_TRUE(Eventually([&] { return session.Statistics().AudioBytes() == 4 * 1316u; }));
    EXPECT_EQ(session.StreamGaps(), 0u);
    session.StopStreaming();

    ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
    EXPECT_TRUE(Eventually([&] { return session.Statistics().AudioBytes() == 3 * 1316u; }));
    EXPECT_TRUE(Eventually([&] { return session.ForeignDatagrams() == 3; }));
    EXPECT_EQ(session.StreamGaps(), 0u);
    session.StopStreaming();
}

// A host that keeps one filter and restarts it within a second (an audio track change), against
// receivers that send every session from one port: counting each session from 0, or carrying
// one count on. The second session's datagrams are the stream from the first on.
TEST_F(StreamSessionTest, AReceiverWithOnePortKeepsItsStreamAfterAQuickRestart)
{
    for (bool carriesOn : {false, true}) {
        SCOPED_TRACE(carriesOn ? "count carries on" : "count from 0");
        StreamSessionOptions options = Options();
        const uint16_t port = options.audioUdpPort;
        net::Socket sender = net::Socket::OpenUdp();
        ASSERT_TRUE(sender.Bind(net::kLoopback, 0));
        constexpr int kSent = 12;
        uint32_t next = 0;
        std::atomic<int> sessions{0};
        StreamServer server([&](net::Socket&, const std::string&) {
            if (sessions++ > 0 && !carriesOn) next = 0;
            // Fewer than the 16 KiB socket buffer holds, so a slow reader loses none.
            for (int i = 0; i < kSent; ++i) {
                std::vector<uint8_t> datagram(1316 + 4, 0);
                PutUInt32BE(datagram.data() + 1316, next++);
                sender.SendTo(datagram.data(), datagram.size(), net::kLoopback, port);
                std::this_thread::sleep_for(2ms);
            }
        });
        StreamSession session(services, options);
        session.SetUdpMode(true);
        for (int restart = 0; restart < 2; ++restart) {
            ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
            EXPECT_TRUE(Eventually(
                [&] { return session.Statistics().AudioBytes() == kSent * 1316u; }))
                << "session " << restart << ": " << session.Statistics().AudioBytes() / 1316;
            EXPECT_EQ(session.ForeignDatagrams(), 0u);
            session.StopStreaming();
        }
    }
}

// Another program holds the UDP port: the start fails and says why, before asking the receiver
// for a stream that could not arrive.
TEST_F(StreamSessionTest, AUdpPortTakenByAnotherProgramFailsTheStart)
{
    StreamSessionOptions options = Options();
    net::Socket other = net::Socket::OpenUdp();
    ASSERT_TRUE(other.Bind(net::kAnyAddress, options.audioUdpPort));
    std::atomic<int> requests{0};
    StreamServer server([&](net::Socket&, const std::string&) { ++requests; });
    StreamSession session(services, options);
    session.SetUdpMode(true);
    EXPECT_EQ(session.StartStreaming(0x1FF, 0x200, kHost, server.Port()), CallResult::Failed);
    EXPECT_EQ(session.OutputQueue(), nullptr);
    const std::string expected =
        "UDP port " + std::to_string(options.audioUdpPort) + " is in use, ABORTED !\n";
    const auto lines = services.DebugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
        << (lines.empty() ? "" : lines.back());
    // The video stream, asked for first, is closed again; the audio one was never asked for.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(requests, 1);
    net::Socket again = net::Socket::OpenUdp();
    EXPECT_TRUE(again.Bind(net::kAnyAddress, options.videoUdpPort));
}

TEST_F(StreamSessionTest, FailedStartClosesWhatItOpened)
{
    StreamSessionOptions options = Options();
    StreamSession session(services, options);
    session.SetUdpMode(true);
    EXPECT_EQ(session.StartStreaming(0x1FF, 0x200, kHost, testing::UnusedLoopbackPort()),
              CallResult::Failed);
    EXPECT_EQ(session.OutputQueue(), nullptr);
    // The datagram socket bound before the refused connection is free again.
    net::Socket again = net::Socket::OpenUdp();
    EXPECT_TRUE(again.Bind(net::kAnyAddress, options.videoUdpPort));
    EXPECT_EQ(session.StartStreaming(0, 0, kHost, 1), CallResult::Failed);
}

TEST_F(StreamSessionTest, StopCompletesWhileTheThreadWaitsOnAFullQueue)
{
    const std::string audio = AudioPes(2000);
    StreamServer server([&](net::Socket& connection, const std::string&) {
        connection.SendAll(audio.data(), audio.size());
    });
    StreamSession session(services, Options());
    ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
    // Nobody reads: the queue fills up to its last free byte and the writer waits.
    EXPECT_TRUE(
        Eventually([&] { return session.OutputQueue()->AvailableCount(0) > 524288 - 600; }));
    auto start = std::chrono::steady_clock::now();
    session.StopStreaming();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(session.ThreadEnded());
}

// Time runs ten times as fast as the wall clock and waits are shortened to match, so that the
// break watch's seconds and the reconnect's back-off pass in tenths.
class FastClockServices : public testing::RecordingServices {
   public:
    uint32_t NowMs() override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 10);
    }
    void PumpingWait(uint32_t ms) override { Sleep(ms); }
    void Sleep(uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<uint32_t>(ms / 10, 1)));
    }
};

// The receiver's streaming server as it breaks: each stream request is answered by the step of
// the plan for its number (the last step for every later one).
StreamServer BreakingStreamServer(std::vector<std::function<void(net::Socket&)>> plan)
{
    auto served = std::make_shared<std::atomic<size_t>>(0);
    return StreamServer(
        [plan = std::move(plan), served](net::Socket& connection, const std::string&) {
            plan[std::min(served->fetch_add(1), plan.size() - 1)](connection);
        });
}

class StreamRecoveryTest : public StreamSessionTest {
   protected:
    FastClockServices fastClock;
};

// An audio PES packet cut off after its first bytes, its payload marked: none of it may reach
// the output once the connection that carried it broke.
std::string CutPacketMarked()
{
    std::string packet = AudioPes(1);
    std::fill(packet.begin() + 20, packet.end(), static_cast<char>(0x11));
    return packet.substr(0, 300);
}

TEST_F(StreamRecoveryTest, ClosedOrResetConnectionIsOpenedAgainAndNothingFromBeforeIsKept)
{
    const std::string audio = AudioPes(40);
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        const std::string before = AudioPes(10) + CutPacketMarked();
        StreamServer server =
            BreakingStreamServer({[&](net::Socket& connection) {
                                      connection.SendAll(before.data(), before.size());
                                      std::this_thread::sleep_for(50ms);
                                      if (reset) {
                                          connection.CloseWithReset();
                                      } else {
                                          connection.ShutdownSend();
                                          LoopbackPeer::ReadUntilClosed(connection, 2000);
                                      }
                                  },
                                  [&](net::Socket& connection) {
                                      connection.SendAll(audio.data(), audio.size());
                                      LoopbackPeer::ReadUntilClosed(connection, 10000);
                                  }});
        StreamSession session(fastClock, Options());
        ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
        EXPECT_TRUE(Eventually([&] { return session.Reconnections() == 1; }));
        EXPECT_EQ(session.StreamBreaks(), 1u);
        EXPECT_FALSE(session.Reconnecting());
        EXPECT_FALSE(session.ThreadEnded());
        EXPECT_EQ(server.Requests(), std::vector<std::string>(2, "GET /200 HTTP/1.0\r\n\r\n"));
        // A reset may take the last bytes before it with it.
        EXPECT_TRUE(
            Eventually([&] { return session.Statistics().AudioBytes() >= audio.size() + 300; }));
        std::vector<uint8_t> output(session.OutputQueue()->AvailableCount(0));
        session.OutputQueue()->Read(0, output.data(), static_cast<uint32_t>(output.size()));
        EXPECT_GT(output.size(), 0u);
        EXPECT_EQ(std::count(output.begin(), output.end(), 0x11), 0);
        session.StopStreaming();
    }
}

// Over UDP the stream breaks either in silence (a network gone) or with the end of the
// announcing connection (a receiver that rebooted); either way it is asked for again, on the PIDs
// the receiver names now.
TEST_F(StreamRecoveryTest, UdpStreamThatBreaksIsRequestedAgainWithTheReceiversNewPids)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "announcement reset" : "silence");
        StreamSessionOptions options = Options();
        const uint16_t port = options.audioUdpPort;
        auto sendDatagram = [port] {
            net::Socket udp = net::Socket::OpenUdp();
            const std::string audio = AudioPes(10);
            std::vector<uint8_t> datagram(audio.begin(), audio.end());
            datagram.resize(datagram.size() + 4, 0);  // sequence number 0
            udp.SendTo(datagram.data(), datagram.size(), net::kLoopback, port);
        };
        StreamServer server =
            BreakingStreamServer({[&](net::Socket& connection) {
                                      sendDatagram();
                                      if (reset) {
                                          std::this_thread::sleep_for(50ms);
                                          connection.CloseWithReset();
                                          return;
                                      }
                                      LoopbackPeer::ReadUntilClosed(connection, 10000);
                                  },
                                  [&](net::Socket& connection) {
                                      sendDatagram();
                                      LoopbackPeer::ReadUntilClosed(connection, 10000);
                                  }});
        StreamSession session(fastClock, options);
        session.SetUdpMode(true);
        std::atomic<int> lookups{0};
        session.SetPidLookup([&]() -> std::optional<StreamService::Pids> {
            ++lookups;
            return StreamService::Pids{0, 0x210};
        });
        ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
        EXPECT_TRUE(Eventually([&] { return session.Reconnections() == 1; }));
        EXPECT_EQ(lookups, 1);
        const std::string suffix = "," + std::to_string(port) + " HTTP/1.0\r\n\r\n";
        EXPECT_EQ(server.Requests(),
                  (std::vector<std::string>{"GET /200" + suffix, "GET /210" + suffix}));
        const std::string said =
            std::string("stream broken (") +
            (reset ? "stream connection closed" : "no data from the receiver") +
            "), reconnecting\n";
        const auto lines = fastClock.DebugLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end());
        session.StopStreaming();
    }
}

TEST_F(StreamRecoveryTest, ReceiverThatStaysAwayEndsTheStreamAfterFifteenSeconds)
{
    // Every request is answered with a reset: the receiver is there, but does not stream.
    StreamServer server =
        BreakingStreamServer({[](net::Socket& connection) { connection.CloseWithReset(); }});
    StreamSession session(fastClock, Options());
    const uint32_t start = fastClock.NowMs();
    ASSERT_EQ(session.StartStreaming(0x1FF, 0, kHost, server.Port()), CallResult::Ok);
    EXPECT_TRUE(Eventually([&] { return session.ThreadEnded(); }));
    const uint32_t took = fastClock.NowMs() - start;
    EXPECT_TRUE(session.GaveUp());
    EXPECT_EQ(session.Reconnections(), 0u);
    EXPECT_GE(took, ReconnectSchedule::kGiveUpMs);
    EXPECT_LT(took, ReconnectSchedule::kGiveUpMs + 3000);
    // The start and the attempts, at most one a second (fewer on a slow machine); no busy loop.
    EXPECT_GE(server.Requests().size(), 5u);
    EXPECT_LE(server.Requests().size(), 17u);
    session.StopStreaming();
}

TEST_F(StreamRecoveryTest, StopEndsTheWaitForTheReceiverAtOnce)
{
    StreamServer server =
        BreakingStreamServer({[](net::Socket& connection) { connection.CloseWithReset(); }});
    StreamSession session(services, Options());
    ASSERT_EQ(session.StartStreaming(0x1FF, 0, kHost, server.Port()), CallResult::Ok);
    EXPECT_TRUE(Eventually([&] { return session.Reconnecting(); }));
    const auto start = std::chrono::steady_clock::now();
    session.StopStreaming();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_FALSE(session.GaveUp());
}

// A media application may poll the statistics from a thread of its own while the graph stops.
TEST_F(StreamSessionTest, FiguresCanBeReadWhileAStopFreesThePipeline)
{
    const std::string audio = AudioPes(200);
    StreamServer server([&](net::Socket& connection, const std::string&) {
        connection.SendAll(audio.data(), audio.size());
    });
    StreamSession session(services, Options());
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread poller([&] {
        while (!done) {
            if (auto status = session.Status()) seen += status->audioSampleRate >= 0;
            session.SampleClock();
        }
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(session.StartStreaming(0, 0x200, kHost, server.Port()), CallResult::Ok);
        std::this_thread::sleep_for(2ms);
        session.StopStreaming();
    }
    done = true;
    poller.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_FALSE(session.Status());
    EXPECT_EQ(session.SampleClock(), 0u);
}

TEST_F(StreamSessionTest, OnlyOneSessionStreamsAtATime)
{
    StreamServer server(nullptr);
    StreamSession first(services, Options());
    StreamSession second(services, Options());
    ASSERT_EQ(first.StartStreaming(0x1FF, 0, kHost, server.Port()), CallResult::Ok);
    EXPECT_EQ(second.StartStreaming(0x1FF, 0, kHost, server.Port()), CallResult::Failed);
    first.StopStreaming();
    EXPECT_EQ(second.StartStreaming(0x1FF, 0, kHost, server.Port()), CallResult::Ok);
    second.StopStreaming();
}

}  // namespace
}  // namespace satlyx::capture
