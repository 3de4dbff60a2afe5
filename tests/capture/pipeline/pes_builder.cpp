/*
 * Builds MPEG test input byte by byte and takes the pipeline's output apart again. Pes assembles
 * packets from PtsField, a payload and optional stuffing, while the audio and video builders
 * supply elementary stream data padded with Filler. In the other direction ParsePacks splits a
 * program stream into packs and packets, from which StreamPayload joins the data of one stream.
 * The remaining helpers bring a pipeline into sync or copy queue contents into plain byte vectors
 * that tests can compare with ==.
 */
#include "tests/capture/pipeline/pes_builder.h"

#include <gtest/gtest.h>

#include <iterator>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"

namespace satlyx::capture::test {

void Append(Bytes& to, std::span<const uint8_t> from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Values run from 2 to 251, so FF is absent too and no Layer II sync can appear. Seed 0 gives 2,
// 9, 16 and so on; the pattern repeats after 250 bytes, and another seed shifts it.
Bytes Filler(size_t n, uint8_t seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(2 + (i * 7 + seed) % 250);
    return out;
}

// For 21600 the upper bits are zero, the low 15 bits split into 168 (0xA8) and 96, and 96 << 1 | 1
// gives 0xC1: the field is 21 00 01 A8 C1.
Bytes PtsField(int64_t pts)
{
    const auto v = static_cast<uint64_t>(pts);
    // '0010', PTS[32..30], marker, PTS[29..15], marker, PTS[14..0], marker
    return {static_cast<uint8_t>(0x20 | ((v >> 30) & 0x07) << 1 | 1),
            static_cast<uint8_t>((v >> 22) & 0xFF),
            static_cast<uint8_t>(((v >> 15) & 0x7F) << 1 | 1),
            static_cast<uint8_t>((v >> 7) & 0xFF), static_cast<uint8_t>((v & 0x7F) << 1 | 1)};
}

Bytes Pes(uint8_t streamId, int64_t pts, std::span<const uint8_t> payload, size_t stuffing,
          uint8_t byte6)
{
    // The length field counts what follows it: 3 bytes of flags and header length, the header
    // data, then the payload. With a PTS and 100 payload bytes that is 3 + 5 + 100 = 108. Header
    // data must fit one byte, so a PTS leaves room for at most 250 stuffing bytes.
    const size_t headerData = (pts >= 0 ? 5 : 0) + stuffing;
    const size_t length = 3 + headerData + payload.size();
    Bytes out = {0x00,
                 0x00,
                 0x01,
                 streamId,
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length),
                 byte6,
                 static_cast<uint8_t>(pts >= 0 ? 0x80 : 0),
                 static_cast<uint8_t>(headerData)};
    if (pts >= 0) Append(out, PtsField(pts));
    out.insert(out.end(), stuffing, 0xFF);
    Append(out, payload);
    return out;
}

Bytes LayerTwoFrames(size_t count, unsigned kbps, uint8_t seed)
{
    // The position in the table is the bit rate code written to the frame header, so the order
    // matters. 192 kbit/s has index 10, giving 0xA4 as the third byte and a length of 576 bytes.
    static constexpr unsigned kRates[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    unsigned index = 0;
    while (index < std::size(kRates) && kRates[index] != kbps) ++index;
    EXPECT_LT(index, std::size(kRates)) << kbps << " kbit/s is no Layer II rate";
    const size_t length = 144 * kbps * 1000 / 48000;
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        // sync, MPEG-1, Layer II, no CRC; bit rate, 48 kHz, no padding; joint stereo
        Bytes frame = {0xFF, 0xFD, static_cast<uint8_t>(index << 4 | 1 << 2), 0x44};
        Append(frame, Filler(length - frame.size(), static_cast<uint8_t>(seed + i)));
        Append(out, frame);
    }
    return out;
}

Bytes DolbyFrames(size_t count, unsigned kbps, uint8_t seed)
{
    // Each rate owns two neighbouring frame size codes, hence index * 2 below. 192 kbit/s has
    // index 10, so code 20 and a 768-byte frame.
    static constexpr unsigned kRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
    unsigned index = 0;
    while (index < std::size(kRates) && kRates[index] != kbps) ++index;
    EXPECT_LT(index, std::size(kRates)) << kbps << " kbit/s is no Dolby Digital rate";
    const size_t length = size_t{kbps} * 4;  // 2 * kbps words of 16 bits at 48 kHz
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        // sync word, CRC, 48 kHz and the frame size code, bit stream id 8
        Bytes frame = {0x0B, 0x77, 0x12, 0x34, static_cast<uint8_t>(index * 2), 0x40};
        // The seed moves on with each frame, so a lost or swapped neighbour changes the bytes.
        Append(frame, Filler(length - frame.size(), static_cast<uint8_t>(seed + i)));
        Append(out, frame);
    }
    return out;
}

Bytes Queued(uint8_t streamId, int64_t pts, std::span<const uint8_t> payload, bool unitStart)
{
    return Pes(streamId, pts, payload, 0, unitStart ? 0x81 : 0x80);
}

Bytes VideoPesHeader(int64_t pts)
{
    // The zero length field means "unspecified", which MPEG-2 allows for video; the final 5
    // announces the PTS field appended next.
    Bytes out = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x05};
    Append(out, PtsField(pts));
    return out;
}

Bytes SequenceHeader()
{
    // 720x576, 4:3, 25 Hz, bit rate and marker, VBV size, no quantiser matrices.
    return {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0x2F, 0x42, 0xF8, 0x10};
}

// size includes the 4-byte start code and must be at least 4, since the subtraction is unsigned.
Bytes Picture(size_t size, uint8_t seed)
{
    Bytes out = {0x00, 0x00, 0x01, 0x00};
    Append(out, Filler(size - 4, seed));
    return out;
}

Bytes VideoUnit(const std::vector<size_t>& pictureSizes, uint8_t seed)
{
    Bytes out = SequenceHeader();
    for (const size_t size : pictureSizes) {
        Append(out, Picture(size, seed));
        seed = static_cast<uint8_t>(seed + 1);
    }
    return out;
}

Bytes UnitTerminator()
{
    Bytes out = SequenceHeader();
    Append(out, Filler(100));
    return out;
}

namespace {
// Inverse of PtsField: the shifts drop the marker bits without checking them.
int64_t ReadTimestamp(const uint8_t* p)
{
    return int64_t{(p[0] >> 1) & 0x07} << 30 | int64_t{p[1]} << 22 | int64_t{p[2] >> 1} << 15 |
           int64_t{p[3]} << 7 | int64_t{p[4] >> 1};
}

// Marker bits cut the 33-bit clock into 3, 15 and 15 bits, and byte borders cut it further. 44 00
// 16 FC 84 reads as 65536 + 16384 + 8064 + 16 = 90000. The 27 MHz extension is ignored.
int64_t ReadScr(const uint8_t* p)
{
    return int64_t{(p[0] >> 3) & 0x07} << 30 | int64_t{p[0] & 0x03} << 28 | int64_t{p[1]} << 20 |
           int64_t{p[2] >> 3} << 15 | int64_t{p[2] & 0x03} << 13 | int64_t{p[3]} << 5 |
           int64_t{p[4] >> 3};
}
}  // namespace

// Stops at the first structural error and returns just the packs completed before it. Empty input
// yields no packs and no failure.
std::vector<ParsedPack> ParsePacks(std::span<const uint8_t> stream)
{
    std::vector<ParsedPack> packs;
    EXPECT_EQ(stream.size() % 2048, 0u) << "packs are 2048 bytes";
    for (size_t at = 0; at + 2048 <= stream.size(); at += 2048) {
        const uint8_t* p = stream.data() + at;
        ParsedPack pack;
        if (!(p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA)) {
            ADD_FAILURE() << "no pack header at " << at;
            return packs;
        }
        pack.scr = ReadScr(p + 4);
        // Packets start right behind the 14-byte pack header; pack stuffing is not supported.
        size_t i = 14;
        while (i < 2048) {
            if (2048 - i < 6 || p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) {
                ADD_FAILURE() << "no start code at " << at + i;
                return packs;
            }
            const uint8_t id = p[i + 3];
            const size_t length = size_t{p[i + 4]} << 8 | p[i + 5];
            // A packet may end exactly at 2048. The first one after the pack header can therefore
            // declare at most 2048 - 14 - 6 = 2028 bytes.
            if (i + 6 + length > 2048) {
                ADD_FAILURE() << "packet crosses the pack end at " << at + i;
                return packs;
            }
            const uint8_t* body = p + i + 6;
            if (id == 0xBB) {
                pack.systemHeader = true;
                pack.systemHeaderBytes.assign(p + i, body + length);
            } else if (id == 0xBE) {
                pack.hasPadding = true;
                pack.paddingLength = length;
            } else {
                ParsedPes pes;
                pes.streamId = id;
                pes.headerDataLength = body[2];
                size_t skip = 0;
                if (body[1] & 0x80) {
                    pes.pts = ReadTimestamp(body + 3);
                    skip = 5;
                }
                // Whatever the PTS does not use must be stuffing: a header data length of 15 with
                // a PTS means 10 bytes of FF. Other optional fields would be counted as stuffing
                // and checked against FF.
                pes.stuffing = pes.headerDataLength - skip;
                for (size_t k = 0; k < pes.stuffing; ++k) EXPECT_EQ(body[3 + skip + k], 0xFF);
                const uint8_t* data = body + 3 + pes.headerDataLength;
                const uint8_t* end = body + length;
                if (id == 0xBD) {
                    pes.substreamHeader.assign(data, data + 4);
                    data += 4;
                }
                pes.payload.assign(data, end);
                pack.pes.push_back(std::move(pes));
            }
            i += 6 + length;
        }
        packs.push_back(std::move(pack));
    }
    return packs;
}

Bytes Drain(SampleQueue& queue)
{
    size_t count = 0;
    queue.AvailableCount(0, &count);
    Bytes out(count);
    // Read may return fewer bytes than announced; shrinking to its result keeps unfilled zeros out
    // of the comparison.
    if (count > 0) out.resize(queue.Read(0, out.data(), count));
    return out;
}

// The audio packet lies 1000 ticks after the video unit start, so the video packet sets the sync
// point. If sync fails, the assertion leaves this helper before the queues are cleared, but the
// calling test runs on.
void ForceSync(StreamPipeline& pipeline, int64_t pts)
{
    pipeline.VideoQueue().Push(Queued(0xE0, pts, Filler(100), true));
    pipeline.AudioQueue().Push(Queued(0xC0, pts + 1000, Filler(100)));
    pipeline.SearchSync();
    ASSERT_FALSE(pipeline.waitingForSync());
    pipeline.VideoQueue().Clear();
    pipeline.AudioQueue().Clear();
}

Bytes PacketBytes(const QueuedPacket& packet)
{
    Bytes out(packet.header.begin(), packet.header.end());
    Append(out, packet.payload);
    return out;
}

std::vector<Bytes> Packets(const PacketQueue& queue)
{
    std::vector<Bytes> out;
    for (size_t i = 0; i < queue.Size(); ++i) out.push_back(PacketBytes(queue.At(i)));
    return out;
}

// Joins payloads across pack borders, undoing the split into packets. For 0xBD the sub-stream
// headers are already gone, and an id that does not occur gives an empty result.
Bytes StreamPayload(const std::vector<ParsedPack>& packs, uint8_t streamId)
{
    Bytes out;
    for (const auto& pack : packs) {
        for (const auto& pes : pack.pes) {
            if (pes.streamId == streamId) Append(out, pes.payload);
        }
    }
    return out;
}

}  // namespace satlyx::capture::test
