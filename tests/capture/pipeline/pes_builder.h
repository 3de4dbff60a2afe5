#pragma once
// Synthetic PES input for the pipeline tests, and a reader for the program stream it writes.
// Written independently of the pipeline's own byte writers so that each checks the other.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace satlyx::capture {
class SampleQueue;
class StreamPipeline;
class PacketQueue;
struct QueuedPacket;
}  // namespace satlyx::capture

namespace satlyx::capture::test {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kNoPts = -1;

void Append(Bytes& to, std::span<const uint8_t> from);

// n bytes that hold no 00 byte, so they never contain a start code.
Bytes Filler(size_t n, uint8_t seed = 0);

// The 5-byte PTS field, built bit by bit from the field layout.
Bytes PtsField(int64_t pts);

// PES packet with an MPEG-2 header: byte 6 = byte6, PTS when pts >= 0, stuffing 0xFF bytes.
// declaredLength 0 means the real length.
Bytes Pes(uint8_t streamId, int64_t pts, std::span<const uint8_t> payload, size_t stuffing = 0,
          uint8_t byte6 = 0x80);

// A packet as the pipeline queues it (byte 6 carries the unit-start bit).
Bytes Queued(uint8_t streamId, int64_t pts, std::span<const uint8_t> payload,
             bool unitStart = true);

// count MPEG-1 Layer II frames at 48 kHz and the given bit rate (kbit/s, 32..384): header, then
// filler up to the frame length the header declares.
Bytes LayerTwoFrames(size_t count, unsigned kbps, uint8_t seed = 0);
// count Dolby Digital frames at 48 kHz and the given bit rate (kbit/s, 32..640).
Bytes DolbyFrames(size_t count, unsigned kbps, uint8_t seed = 0);

// Just the header of a video PES packet of unspecified length, as broadcasts send it.
Bytes VideoPesHeader(int64_t pts);

// A plausible 720x576 sequence header (12 bytes).
Bytes SequenceHeader();
// Picture start code followed by filler, size bytes in all.
Bytes Picture(size_t size, uint8_t seed = 0);
// Sequence header and pictures of the given sizes: the first picture follows the header.
Bytes VideoUnit(const std::vector<size_t>& pictureSizes, uint8_t seed = 0);
// A sequence header followed by enough filler to let the unit before it end.
Bytes UnitTerminator();

struct ParsedPes {
    uint8_t streamId = 0;
    int64_t pts = kNoPts;
    size_t headerDataLength = 0;
    size_t stuffing = 0;
    Bytes payload;  // after the stuffing (and for 0xBD after the 4-byte sub-stream header)
    Bytes substreamHeader;
};

struct ParsedPack {
    int64_t scr = 0;
    bool systemHeader = false;
    Bytes systemHeaderBytes;
    std::vector<ParsedPes> pes;
    size_t paddingLength = 0;
    bool hasPadding = false;
};

// Splits a program stream into its packs; records a test failure for anything malformed.
std::vector<ParsedPack> ParsePacks(std::span<const uint8_t> stream);

// Everything reader 0 of the queue holds now.
Bytes Drain(SampleQueue& queue);

// Brings the pipeline into sync with its sync point at pts, then empties both queues.
void ForceSync(StreamPipeline& pipeline, int64_t pts);

// A queued packet's header and payload as one byte vector.
Bytes PacketBytes(const QueuedPacket& packet);

// The packets of a queue as byte vectors.
std::vector<Bytes> Packets(const PacketQueue& queue);

// Payload bytes of all packs for one stream id, in order.
Bytes StreamPayload(const std::vector<ParsedPack>& packs, uint8_t streamId);

}  // namespace satlyx::capture::test
