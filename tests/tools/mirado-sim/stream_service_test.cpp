/*
 * Checks the simulator's stream port from the client's side. A GET for a hexadecimal packet ID
 * returns PES packets on the same TCP connection; with a comma and a port after the ID, datagrams
 * go to that UDP port for as long as the TCP connection stays open. PacketTimestamps turns
 * received bytes into a list of timestamps whose steps the tests compare, and ReceiveUdp collects
 * datagrams with their trailing counts. Tests with --fast read a given number of bytes, while the
 * others depend on real time and use wide bounds.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/bytes/byte_order.h"
#include "tests/tools/mirado-sim/sim_fixture.h"
#include "tools/mirado-sim/pes_media.h"

namespace satlyx::sim::testing {
namespace {

using namespace std::chrono_literals;

std::string StreamRequest(const std::string& target)
{
    return "GET /" + target + " HTTP/1.0\r\n\r\n";
}

// PTS of every complete PES packet in a byte stream that starts with a packet.
std::vector<uint64_t> PacketTimestamps(const std::string& bytes)
{
    std::vector<uint64_t> stamps;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t pos = 0;
    // 14 bytes are the 9 fixed header bytes plus the 5 bytes of a PTS, so the reads below stay
    // inside the buffer. Bytes that don't start with 00 00 01 end the walk, and the caller gets
    // the stamps found so far.
    while (pos + 14 <= bytes.size() && b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] == 1) {
        // The length field counts from the byte after itself, hence the 6 bytes in front. A
        // 590-byte packet carries 584 there.
        const size_t size = 6 + GetUInt16BE(b + pos + 4);
        // A read by byte count usually cuts the last packet; it is left out even if its timestamp
        // has arrived.
        if (pos + size > bytes.size()) break;
        // The top bit of byte 7 says that a PTS is present. A packet without one adds nothing, so
        // indexes in the result match packet numbers only if each packet has a PTS.
        if (b[pos + 7] & 0x80) stamps.push_back(ReadTimestamp(b + pos + 9));
        pos += size;
    }
    return stamps;
}

class StreamService : public SimulatorTest {};

TEST_F(StreamService, TcpStreamsStartWithPesPacketsAndArePacedInRealTime)
{
    StartSimulator();
    struct Case {
        std::string pid;
        uint8_t streamId;
    };
    for (const auto& c : {Case{"65", 0xE0}, Case{"66", 0xC0}}) {
        TcpClient client(Sim().Address(), Sim().StreamPort());
        ASSERT_TRUE(client.Send(StreamRequest(c.pid)));
        const auto head = client.Read(4, 2000ms);
        ASSERT_EQ(head.size(), 4u) << c.pid;
        // The explicit length keeps the two leading zero bytes, at which a plain C string would
        // end.
        EXPECT_EQ(head, std::string("\0\0\1", 3) + static_cast<char>(c.streamId)) << c.pid;
    }
    // The audio is 590-byte packets every 24 ms: about 24,600 bytes a second.
    TcpClient audio(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(audio.Send(StreamRequest("66")));
    // 4 MiB is far more than two seconds can bring, so the time limit ends this read. About 49,200
    // bytes are expected; the bounds allow for a slow start and for data sent ahead, yet fail if
    // the stream is not paced.
    const auto received = audio.Read(1 << 22, 2000ms);
    EXPECT_GT(received.size(), 30000u);
    EXPECT_LT(received.size(), 75000u);
    EXPECT_TRUE(Sim().WaitForLine("stream TCP /66"));
}

TEST_F(StreamService, FastModeLoopsWithContinuousTimestamps)
{
    StartSimulator(SyntheticMedia({"--fast"}));
    TcpClient client(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(client.Send(StreamRequest("66")));
    // 1,800,000 / 590 gives about 3,050 packets, or 73 s of audio. A pass is 30 s / 24 ms = 1,250
    // packets, so more than 2,600 stamps cover both loop points at 1,250 and 2,500.
    const auto bytes = client.Read(1800000, 10000ms);  // more than two 30 s passes
    const auto stamps = PacketTimestamps(bytes);
    ASSERT_GT(stamps.size(), 2600u);
    // 24 ms at 90 kHz is 2,160 ticks. The step across a loop point must be the same as any other.
    for (size_t i = 1; i < stamps.size(); ++i) ASSERT_EQ(stamps[i] - stamps[i - 1], 2160u) << i;
}

TEST_F(StreamService, GeneratedMediaLoopsSeamlessly)
{
    const std::string media = SATLYX_SOURCE_DIR "/build/media";
    // The media is built separately, so a tree without it skips the test instead of failing.
    if (!std::filesystem::exists(media + "/audio-mp2.pes")) GTEST_SKIP() << "no media in " << media;
    SimulatorOptions options = SyntheticMedia({"--fast"});
    options.mediaDir = media;
    StartSimulator(options);
    TcpClient client(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(client.Send(StreamRequest("66")));
    // Three passes of 30 s: every packet starts where the one before ends (192 kbit/s Layer II,
    // 3.75 ticks per byte, four-frame packets and a one-frame packet at the end of each pass).
    const auto bytes = client.Read(3 * 730000, 10000ms);
    const auto stamps = PacketTimestamps(bytes);
    ASSERT_GT(stamps.size(), 900u);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto payloadAt = [&](size_t pos) {
        // Byte 8 holds the length of the optional header fields. With 5 bytes of PTS the payload
        // begins at offset 14, so a 590-byte packet has 576 payload bytes.
        const size_t begin = pos + 9 + b[pos + 8];
        return bytes.substr(begin, pos + 6 + GetUInt16BE(b + pos + 4) - begin);
    };
    const std::string firstPayload = payloadAt(0);
    std::vector<uint64_t> passStarts;
    size_t pos = 0;
    // Each step needs the next stamp, so the loop stops one short of the end. pos moves by one
    // packet per turn, which keeps it level with stamps as long as each packet carries a PTS.
    for (size_t i = 0; i + 1 < stamps.size(); ++i) {
        const std::string payload = payloadAt(pos);
        // The step is derived from the payload, since packets differ in size: 2,304 bytes must
        // last 2,304 * 15 / 4 = 8,640 ticks, which is 96 ms.
        ASSERT_EQ(stamps[i + 1] - stamps[i], payload.size() * 15 / 4) << i;
        // A pass is recognised by the return of the very first payload. This relies on that
        // payload not occurring again inside a pass.
        if (payload == firstPayload) passStarts.push_back(stamps[i]);
        pos += 6 + GetUInt16BE(b + pos + 4);
    }
    // Each pass starts 30 s after the one before, as the video's do.
    ASSERT_GE(passStarts.size(), 3u);
    // 750 frames of 3,600 ticks (40 ms each) are 2,700,000 ticks, or 30 s.
    for (size_t k = 1; k < passStarts.size(); ++k)
        EXPECT_EQ(passStarts[k] - passStarts[k - 1], 750u * 3600u) << k;
}

TEST_F(StreamService, ClockCanStartJustBeforeTheWrap)
{
    StartSimulator(SyntheticMedia({"--fast", "--clock-start", "wrap-2"}));
    struct Case {
        const char* pid;
        size_t bytes;  // about 4 s of the stream
        uint64_t step;
    };
    for (const auto& c : {Case{"65", 600000, 3600}, Case{"66", 200000, 2160}}) {
        TcpClient client(Sim().Address(), Sim().StreamPort());
        ASSERT_TRUE(client.Send(StreamRequest(c.pid)));
        const auto stamps = PacketTimestamps(client.Read(c.bytes, 10000ms));
        ASSERT_GT(stamps.size(), 100u) << c.pid;
        // wrap-2 puts the first stamp two seconds, or 180,000 ticks, before the wrap.
        EXPECT_EQ(stamps.front(), kTimestampWrap - 2 * 90000) << c.pid;
        size_t wraps = 0;
        for (size_t i = 1; i < stamps.size(); ++i) {
            // Adding the wrap value before subtracting keeps the unsigned difference from
            // underflowing. From kTimestampWrap - 2160 to 0 this gives 2160, like a step anywhere
            // else.
            ASSERT_EQ((stamps[i] + kTimestampWrap - stamps[i - 1]) % kTimestampWrap, c.step)
                << c.pid << " " << i;
            // The comparison adds 1 where a stamp is lower than the one before, which in a steady
            // stream happens just at the wrap.
            wraps += stamps[i] < stamps[i - 1];
        }
        EXPECT_EQ(wraps, 1u) << c.pid;
        // The log tells a long capture when it crossed the wrap: two seconds in.
        EXPECT_TRUE(Sim().WaitForLine(std::string("stream TCP /") + c.pid +
                                      " timestamps wrap to 0 after 2.0 s"))
            << c.pid;
    }
}

TEST_F(StreamService, TimestampJumpFault)
{
    StartSimulator(SyntheticMedia({"--fast", "--fault", "pts-jump=5000"}));
    TcpClient client(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(client.Send(StreamRequest("66")));
    const auto stamps = PacketTimestamps(client.Read(200000, 10000ms));
    ASSERT_GT(stamps.size(), 200u);
    std::vector<size_t> jumps;
    for (size_t i = 1; i < stamps.size(); ++i)
        if (stamps[i] - stamps[i - 1] != 2160) jumps.push_back(i);
    ASSERT_EQ(jumps.size(), 1u);
    // The fault value is in milliseconds, 90 ticks each: 2,160 + 450,000 = 452,160 ticks. The jump
    // comes on top of the normal step.
    EXPECT_EQ(stamps[jumps[0]] - stamps[jumps[0] - 1], 2160u + 5000u * 90);
    // The last stamp before the jump lies about two seconds into the stream. The tolerance of 0.05
    // s is roughly two packets of 24 ms.
    EXPECT_NEAR(static_cast<double>(stamps[jumps[0] - 1] - stamps[0]) / 90000, 2.0, 0.05);
}

TEST_F(StreamService, ConnectionDroppedAfterTheGivenBytes)
{
    StartSimulator(SyntheticMedia({"--fast", "--fault", "drop-after=5000"}));
    TcpClient client(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(client.Send(StreamRequest("65")));
    bool closed = false;
    // Far more is asked for than the fault lets through, so the read can't end by size. closed
    // then tells a dropped connection from a stream that merely stalled.
    EXPECT_EQ(client.Read(1 << 20, 5000ms, &closed).size(), 5000u);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Sim().WaitForLine("stream TCP /65 ended (fault: dropped after 5000 bytes"));
}

TEST_F(StreamService, SwitchChangesWhatIsStreamed)
{
    StartSimulator();
    TcpClient old(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(old.Send(StreamRequest("65")));
    // Waits until data flows, so that the switch below interrupts a running stream and not one
    // still being set up.
    ASSERT_FALSE(old.Read(1000, 2000ms).empty());
    // A neighbour on the same transponder streams without a switch.
    TcpClient neighbour(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(neighbour.Send(StreamRequest("6e")));
    EXPECT_EQ(neighbour.Read(4, 2000ms), std::string("\0\0\1\xE0", 4));

    EXPECT_NE(Web("/cgi-bin/switchService?002b:00c00000:0441:0001:1:0").find("200 OK"),
              std::string::npos);
    bool closed = false;
    // Bytes sent before the switch may still be in the socket buffers. The large limit reads past
    // them to reach the close.
    old.Read(1 << 24, 3000ms, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Sim().WaitForLine("stream TCP /65 ended (service changed"));

    TcpClient gone(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(gone.Send(StreamRequest("65")));
    // Reset so that the result of the earlier read can't satisfy the check below.
    closed = false;
    EXPECT_EQ(gone.Read(1, 2000ms, &closed), "");
    EXPECT_TRUE(closed);
    TcpClient now(Sim().Address(), Sim().StreamPort());
    ASSERT_TRUE(now.Send(StreamRequest("1ff")));
    // The new service's video is served at once under its own packet ID, while the old ID above
    // got a close without a byte.
    EXPECT_EQ(now.Read(4, 2000ms), std::string("\0\0\1\xE0", 4));
}

struct UdpRun {
    std::vector<std::string> datagrams;
    std::vector<uint32_t> sequence;
};

// Opens a UDP session for the given packet ID and collects what arrives within duration. The TCP
// connection is local to this function, so returning closes it and ends the session in the
// simulator.
UdpRun ReceiveUdp(SimulatorProcess& sim, const std::string& pid, std::chrono::milliseconds duration)
{
    TcpClient control(sim.Address(), sim.StreamPort());
    // Bound before the request goes out, because the request names its port. It uses the local
    // address of the TCP connection, which is the one the simulator sees as its client.
    UdpReceiver receiver(control.LocalAddress());
    EXPECT_TRUE(control.Send(StreamRequest(pid + "," + std::to_string(receiver.Port()))));
    UdpRun run;
    run.datagrams = receiver.Receive(duration);
    for (const auto& d : run.datagrams)
        run.sequence.push_back(
            GetUInt32BE(reinterpret_cast<const uint8_t*>(d.data()) + d.size() - 4));
    return run;
}

TEST_F(StreamService, UdpDatagramsCarryConsecutiveSequenceNumbers)
{
    StartSimulator();
    const auto run = ReceiveUdp(Sim(), "65", 1500ms);
    ASSERT_GT(run.datagrams.size(), 50u);
    EXPECT_EQ(run.datagrams[0].substr(0, 4), std::string("\0\0\1\xE0", 4));
    for (size_t i = 0; i < run.datagrams.size(); ++i) {
        EXPECT_EQ(run.sequence[i], i);
        // At most 1316 bytes of stream data plus the 4-byte count.
        EXPECT_LE(run.datagrams[i].size(), 1316u + 4);
    }
    // Closing the announcing TCP connection ends the datagrams.
    EXPECT_TRUE(Sim().WaitForLine("stream UDP /65,"));
    EXPECT_TRUE(Sim().WaitForLine("ended (client closed"));
}

TEST_F(StreamService, UdpLossFaultDropsRoughlyTheRateAsked)
{
    StartSimulator(SyntheticMedia({"--fault", "udp-loss=10", "--fault", "udp-seed=5"}));
    const auto run = ReceiveUdp(Sim(), "65", 2000ms);
    ASSERT_GT(run.datagrams.size(), 100u);
    // Dropped datagrams still use up a number, and the count starts at 0, so the last number plus
    // one is how many were due. With 135 received and a last number of 149, 15 of 150 are lost, a
    // rate of 0.10.
    const double sent = run.sequence.back() + 1.0;
    const double lost = sent - static_cast<double>(run.datagrams.size());
    EXPECT_GT(lost / sent, 0.03);
    EXPECT_LT(lost / sent, 0.20);
    for (size_t i = 1; i < run.sequence.size(); ++i)
        EXPECT_GT(run.sequence[i], run.sequence[i - 1]);
}

// Two sessions to one local port, one after the other, as a receiver of each kind sends them:
// by default each from a port of its own with a count from 0; with the faults from one port,
// or with one count that carries on.
TEST_F(StreamService, UdpReceiverKindsForOnePortAcrossSessions)
{
    struct Case {
        std::vector<std::string> faults;
        bool samePort;
        bool carriesOn;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"--fault", "udp-same-port=1"}, true, false},
        {{"--fault", "udp-count-carries-on=1"}, false, true},
        {{"--fault", "udp-same-port=1", "--fault", "udp-count-carries-on=1"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults.empty() ? "no fault" : c.faults.back());
        // Replaces the simulator of the previous case, so ports and counts start afresh.
        StartSimulator(SyntheticMedia(c.faults));
        std::string local;
        {
            // Opened just to learn the local address that the UDP receiver must bind to. The
            // receiver then outlives both sessions and keeps one port.
            TcpClient probe(Sim().Address(), Sim().StreamPort());
            local = probe.LocalAddress();
        }
        UdpReceiver receiver(local);
        std::vector<std::string> sessions[2];
        std::vector<uint16_t> ports[2];
        for (int session = 0; session < 2; ++session) {
            // Goes out of scope at the end of each turn, which ends the first session before the
            // second is asked for.
            TcpClient control(Sim().Address(), Sim().StreamPort());
            ASSERT_TRUE(control.Send(StreamRequest("65," + std::to_string(receiver.Port()))));
            // The receiver's list of sender ports grows across sessions; the entries from here on
            // belong to this one.
            const size_t before = receiver.SenderPorts().size();
            sessions[session] = receiver.Receive(700ms);
            ports[session].assign(receiver.SenderPorts().begin() + static_cast<ptrdiff_t>(before),
                                  receiver.SenderPorts().end());
            ASSERT_FALSE(sessions[session].empty());
        }
        EXPECT_EQ(ports[0].back() == ports[1].back(), c.samePort);
        // The lowest count tells the two kinds apart whatever order the datagrams arrive in. A
        // fresh count includes 0, while one that carries on after 0 to 80 begins at 81 or later.
        uint32_t lowest = UINT32_MAX;
        for (const std::string& d : sessions[1]) {
            const auto* trailer = reinterpret_cast<const uint8_t*>(d.data()) + d.size() - 4;
            lowest = std::min(lowest, GetUInt32BE(trailer));
        }
        EXPECT_EQ(lowest == 0, !c.carriesOn) << lowest;
    }
}

}  // namespace
}  // namespace satlyx::sim::testing
