#pragma once
// Reading PES packets that lie in a buffer of known size, and writing the 14-byte header of the
// packets the pipeline queues. Declared lengths are clamped to the bytes actually there.

#include <cstddef>
#include <cstdint>
#include <span>

namespace satlyx::capture {

inline constexpr size_t kQueuedPesHeaderSize = 14;
inline constexpr size_t kMaxVideoPayload = 65521;
inline constexpr uint8_t kUnitStartFlag = 0x01;  // bit 0 of byte 6 of a queued packet

// Size the packet declares for itself: PES_packet_length (65536 when 0) plus the 6 bytes before
// it. p must have at least 6 bytes.
size_t DeclaredPesSize(const uint8_t* p);

// Payload of the packet: from 9 + PES_header_data_length to its declared end, both clamped to
// the packet's buffer; empty when the header is longer than the packet.
std::span<const uint8_t> PesPayload(std::span<const uint8_t> packet);

// PTS of the packet, -1 when it has none or is too short to carry one.
double PesPts(std::span<const uint8_t> packet);

inline uint8_t PesStreamId(std::span<const uint8_t> packet)
{
    return packet.size() > 3 ? packet[3] : 0;
}
inline bool PesUnitStart(std::span<const uint8_t> packet)
{
    return packet.size() > 6 && (packet[6] & kUnitStartFlag) != 0;
}

// Header of a queued packet: 00 00 01 id, length payload + 8, 0x81 (unit start) or 0x80, 0x80,
// 5, PTS. out must have room for 14 bytes; payload is at most 65527.
void WriteQueuedPesHeader(uint8_t* out, uint8_t streamId, size_t payload, bool unitStart,
                          int64_t pts);

}  // namespace satlyx::capture
