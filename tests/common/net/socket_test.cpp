/*
 * Exercises the socket wrapper against the real network stack, on loopback alone, so no outside
 * host is needed. Ports are picked by the system, which lets runs go side by side. Most tests set
 * up both ends themselves, and wait for readability with a limit before they expect data, since
 * even loopback delivery is not immediate.
 */
#include "common/net/socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace satlyx::net {
namespace {

class SocketTest : public ::testing::Test {
   protected:
    // The socket library is started once for the whole suite, before the first socket is opened,
    // and stopped after the last test.
    static void SetUpTestSuite() { ASSERT_TRUE(StartSocketLibrary()); }
    static void TearDownTestSuite() { StopSocketLibrary(); }

    // A listening socket on a free loopback port.
    static Socket Listener(uint16_t& port)
    {
        Socket listener = Socket::OpenTcp();
        // Port 0 lets the system choose a free port; the number is known only after the bind, so
        // it is read back for the caller.
        EXPECT_TRUE(listener.Bind(kLoopback, 0));
        EXPECT_TRUE(listener.Listen());
        port = listener.LocalPort().value_or(0);
        return listener;
    }

    // A loopback port on which nobody listens.
    static uint16_t ClosedPort()
    {
        Socket probe = Socket::OpenTcp();
        // Bound but never put into the listening state, so the number comes from the system and
        // nothing accepts connections on it.
        EXPECT_TRUE(probe.Bind(kLoopback, 0));
        return probe.LocalPort().value_or(1);
    }
};

struct Ipv4Case {
    const char* text;
    std::optional<uint32_t> value;
};

TEST(Ipv4AddressTest, ParsesOnlyStrictDottedDecimal)
{
    const Ipv4Case cases[] = {
        {"127.0.0.1", 0x7F000001u},
        {"0.0.0.0", 0u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"192.168.0.100", 0xC0A80064u},
        {"256.0.0.1", {}},
        {"1.2.3", {}},
        {"1.2.3.4.5", {}},
        {"1..2.3", {}},
        {" 1.2.3.4", {}},
        {"1.2.3.4 ", {}},
        {"a.b.c.d", {}},
        {"", {}},
        {"1234.1.1.1", {}},
        {"receiver.local", {}},
    };
    for (const auto& c : cases) {
        auto parsed = ParseIpv4(c.text);
        // Fatal, because the next check dereferences the expected value, which must not be empty
        // there.
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->value, *c.value) << c.text;
            // Formatting has to give back the very text that was parsed.
            EXPECT_EQ(FormatIpv4(*parsed), c.text);
        }
    }
}

TEST_F(SocketTest, ResolvesDottedAddressesAndLocalhost)
{
    EXPECT_EQ(ResolveIpv4("127.0.0.5"), Ipv4Address{0x7F000005u});
    auto localhost = ResolveIpv4("localhost");
    ASSERT_TRUE(localhost.has_value());
    // Only the first byte is compared, since the whole 127.x.x.x range is loopback.
    EXPECT_EQ(localhost->value >> 24, 127u);
}

TEST_F(SocketTest, TcpRoundTripEndsWithZeroByteReceive)
{
    uint16_t port = 0;
    Socket listener = Listener(port);
    // Collects everything until the client shuts down its sending side, then echoes it in one go.
    std::thread peer([&] {
        Socket connection = listener.Accept();
        char buffer[64] = {};
        size_t total = 0;
        for (;;) {
            IoResult r = connection.Receive(buffer + total, sizeof buffer - total);
            if (r.status != IoStatus::Ok || r.bytes == 0) break;
            total += r.bytes;
        }
        connection.SendAll(buffer, total);
    });

    Socket client = Socket::OpenTcp();
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(client.Connect(kLoopback, port, 2000));
    ASSERT_TRUE(client.SendAll("hello", 5));
    // Ends the peer's receive loop with a zero-byte receive while this side can still read.
    // Without it the peer would go on waiting and never answer.
    ASSERT_TRUE(client.ShutdownSend());
    ASSERT_EQ(client.WaitReadable(5000), WaitResult::Ready);
    std::string echoed;
    char buffer[16];
    // TCP keeps no message boundaries, so the five bytes may arrive in several pieces. Zero bytes
    // with status Ok mark the orderly end of the connection.
    for (;;) {
        IoResult r = client.Receive(buffer, sizeof buffer);
        ASSERT_EQ(r.status, IoStatus::Ok);
        if (r.bytes == 0) break;
        echoed.append(buffer, r.bytes);
    }
    peer.join();
    EXPECT_EQ(echoed, "hello");
}

TEST_F(SocketTest, WaitReadableTimesOutAndNonBlockingReceiveWouldBlock)
{
    uint16_t port = 0;
    Socket listener = Listener(port);
    Socket client = Socket::OpenTcp();
    ASSERT_TRUE(client.Connect(kLoopback, port));
    Socket server = listener.Accept();
    ASSERT_TRUE(server.IsOpen());

    // Nothing has been sent yet, so the wait must run out and the non-blocking receive must report
    // WouldBlock, not an error or an end of stream.
    EXPECT_EQ(client.WaitReadable(20), WaitResult::Timeout);
    ASSERT_TRUE(client.SetNonBlocking(true));
    char byte;
    EXPECT_EQ(client.Receive(&byte, 1).status, IoStatus::WouldBlock);

    ASSERT_TRUE(server.SendAll("x", 1));
    EXPECT_EQ(client.WaitReadable(5000), WaitResult::Ready);
    IoResult r = client.Receive(&byte, 1);
    EXPECT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(r.bytes, 1u);
    EXPECT_EQ(byte, 'x');
}

TEST_F(SocketTest, ConnectToClosedPortFailsWithAndWithoutTimeout)
{
    uint16_t port = ClosedPort();
    // The empty optional takes the path without a timeout, the second round the one with 2000 ms;
    // both must fail and leave an error code behind.
    for (std::optional<int> timeout : {std::optional<int>{}, std::optional<int>{2000}}) {
        Socket client = Socket::OpenTcp();
        EXPECT_FALSE(client.Connect(kLoopback, port, timeout));
        EXPECT_NE(LastSocketError(), 0);
    }
}

TEST_F(SocketTest, UdpDatagramCarriesItsSender)
{
    Socket receiver = Socket::OpenUdp();
    ASSERT_TRUE(receiver.Bind(kLoopback, 0));
    uint16_t port = receiver.LocalPort().value_or(0);
    Socket sender = Socket::OpenUdp();
    // Bound explicitly so that its port can be compared with the one the receiver reports.
    ASSERT_TRUE(sender.Bind(kLoopback, 0));

    IoResult sent = sender.SendTo("datagram", 8, kLoopback, port);
    ASSERT_EQ(sent.status, IoStatus::Ok);
    ASSERT_EQ(receiver.WaitReadable(5000), WaitResult::Ready);
    char buffer[32];
    Ipv4Address from;
    uint16_t fromPort = 0;
    IoResult got = receiver.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort);
    ASSERT_EQ(got.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, got.bytes), "datagram");
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, sender.LocalPort());
}

TEST_F(SocketTest, ReceiveBufferSizeIsAtLeastWhatWasAsked)
{
    Socket udp = Socket::OpenUdp();
    ASSERT_TRUE(udp.SetReceiveBufferSize(256 * 1024));
    auto size = udp.ReceiveBufferSize();
    ASSERT_TRUE(size.has_value());
    // The system may grant more than was asked; Linux, for one, reports double the requested size.
    EXPECT_GE(*size, 256 * 1024);
}

TEST_F(SocketTest, MovingHandsOverOwnership)
{
    Socket first = Socket::OpenTcp();
    Socket::Native handle = first.NativeHandle();
    // The handle itself changes hands, with no second one opened. The source must report closed,
    // or two objects would own the same handle.
    Socket second = std::move(first);
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(second.NativeHandle(), handle);
    second.Close();
    EXPECT_FALSE(second.IsOpen());
}

}  // namespace
}  // namespace satlyx::net
