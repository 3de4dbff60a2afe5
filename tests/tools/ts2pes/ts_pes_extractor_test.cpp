#include "tools/ts2pes/ts_pes_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace satlyx {
namespace {

using Bytes = std::vector<uint8_t>;

struct PacketSpec {
    uint16_t pid;
    bool unitStart;
    uint8_t continuity;
    uint8_t fill;               // payload byte value, so the output shows which packet it came from
    int adaptationLength = -1;  // -1: no adaptation field
};

Bytes MakePacket(const PacketSpec& packetSpec)
{
    Bytes packet(kTsPacketSize, packetSpec.fill);
    packet[0] = kTsSyncByte;
    packet[1] = static_cast<uint8_t>((packetSpec.unitStart ? 0x40 : 0) | packetSpec.pid >> 8);
    packet[2] = static_cast<uint8_t>(packetSpec.pid);
    const bool adaptation = packetSpec.adaptationLength >= 0;
    packet[3] = static_cast<uint8_t>((adaptation ? 0x30 : 0x10) | packetSpec.continuity);
    if (adaptation) {
        packet[4] = static_cast<uint8_t>(packetSpec.adaptationLength);
        std::fill_n(packet.begin() + 5, std::min(packetSpec.adaptationLength, 183), uint8_t{0xFF});
    }
    return packet;
}

Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Payload(uint8_t fill, size_t n)
{
    return Bytes(n, fill);
}

// Feeds the stream in slices of the given size and returns what the sink received.
Bytes Extract(const Bytes& ts, uint16_t pid, size_t slice, TsPesCounts* counts = nullptr)
{
    Bytes out;
    TsPesExtractor extractor(
        pid, [&out](std::span<const uint8_t> p) { out.insert(out.end(), p.begin(), p.end()); });
    for (size_t pos = 0; pos < ts.size(); pos += slice) {
        const size_t n = std::min(slice, ts.size() - pos);
        extractor.Feed(std::span<const uint8_t>(ts.data() + pos, n));
    }
    extractor.Finish();
    if (counts) *counts = extractor.Counts();
    return out;
}

// A stream of two PIDs: the wanted one starts mid-PES (no unit start), then a unit start with an
// adaptation field, then a continuation; the other PID must never show up.
Bytes TwoPidStream()
{
    return Join({MakePacket({0x100, false, 3, 0xAA}), MakePacket({0x101, true, 0, 0xBB}),
                 MakePacket({0x100, true, 4, 0x11, 10}), MakePacket({0x101, false, 1, 0xBB}),
                 MakePacket({0x100, false, 5, 0x22})});
}

TEST(TsPesExtractor, WritesPayloadsOfOnePidFromFirstUnitStartWhateverTheSlices)
{
    const Bytes expected = Join({Payload(0x11, 184 - 11), Payload(0x22, 184)});
    for (size_t slice : {size_t{1}, size_t{7}, size_t{188}, size_t{1000}}) {
        SCOPED_TRACE(slice);
        TsPesCounts counts;
        EXPECT_EQ(Extract(TwoPidStream(), 0x100, slice, &counts), expected);
        EXPECT_EQ(counts.packets, 2u);
        EXPECT_EQ(counts.skippedBytes, 0u);
    }
}

// Lost sync both ways: garbage with stray sync bytes behind a packet, and a good packet with
// two bytes of garbage behind it (kept, because a packet ended right where it starts).
TEST(TsPesExtractor, ResynchronisesAfterGarbageIncludingStraySyncBytes)
{
    const Bytes garbage{0x00, 0x47, 0x12, 0x47, 0x47, 0x99, 0x01};
    const Bytes ts = Join({MakePacket({0x100, true, 0, 0x11}), garbage,
                           MakePacket({0x100, false, 1, 0x22}), MakePacket({0x100, false, 2, 0x33}),
                           Bytes{0x00, 0x01}, MakePacket({0x100, false, 3, 0x44})});
    TsPesCounts counts;
    EXPECT_EQ(Extract(ts, 0x100, 5, &counts), Join({Payload(0x11, 184), Payload(0x22, 184),
                                                    Payload(0x33, 184), Payload(0x44, 184)}));
    EXPECT_EQ(counts.skippedBytes, garbage.size() + 2);
}

TEST(TsPesExtractor, DropsDuplicatesAndDamagedPacketsAndCountsGaps)
{
    Bytes damaged = MakePacket({0x100, false, 1, 0x66});
    damaged[1] |= 0x80;  // transport error indicator
    const Bytes ts = Join({
        MakePacket({0x100, true, 0, 0x11}), MakePacket({0x100, true, 0, 0x11}),  // duplicate
        damaged,
        MakePacket({0x100, false, 1, 0x77, 200}),  // adaptation field longer than the packet
        MakePacket({0x100, false, 3, 0x22}),       // counter skipped 2: lost packet
        MakePacket({0x100, false, 4, 0xEE, 183}),  // adaptation only, no payload bytes
    });
    TsPesCounts counts;
    EXPECT_EQ(Extract(ts, 0x100, 188, &counts), Join({Payload(0x11, 184), Payload(0x22, 184)}));
    EXPECT_EQ(counts.duplicates, 1u);
    EXPECT_EQ(counts.damagedPackets, 3u);
    EXPECT_EQ(counts.continuityErrors, 1u);
}

TEST(TsPesExtractor, TruncatedLastPacketIsSkipped)
{
    Bytes ts = Join({MakePacket({0x100, true, 0, 0x11}), MakePacket({0x100, false, 1, 0x22})});
    ts.resize(ts.size() - 20);
    TsPesCounts counts;
    EXPECT_EQ(Extract(ts, 0x100, 64, &counts), Payload(0x11, 184));
    EXPECT_EQ(counts.skippedBytes, 168u);
}

}  // namespace
}  // namespace satlyx
