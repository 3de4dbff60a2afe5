#pragma once
// Byte writers for the MPEG-2 program stream the multiplexer produces: pack header, system
// header, the PES header of a piece inside a pack, and the padding packet.

#include <cstddef>
#include <cstdint>

namespace satlyx::capture {

inline constexpr size_t kPackSize = 2048;
inline constexpr size_t kPackHeaderSize = 14;
inline constexpr size_t kSystemHeaderSize = 18;
inline constexpr size_t kPaddingHeaderSize = 6;
inline constexpr size_t kPesHeaderWithPts = 14;
inline constexpr size_t kPesHeaderWithoutPts = 9;
inline constexpr size_t kSubstreamHeaderSize = 4;
inline constexpr uint8_t kPrivateStream1 = 0xBD;

// 14 bytes: 00 00 01 BA, the system clock reference scr (90 kHz, extension 0), program_mux_rate
// muxRate / 400 with its markers, and a zero stuffing byte.
void WritePackHeader(uint8_t* out, int64_t scr, uint32_t muxRate);

// 18 bytes: one video stream (E0) and one audio stream (audioStreamId) with their buffer bounds.
void WriteSystemHeader(uint8_t* out, uint32_t muxRate, uint8_t audioStreamId);

struct PesPieceHeader {
    uint8_t streamId = 0;
    bool hasPts = false;
    int64_t pts = 0;
    size_t stuffing = 0;  // 0xFF bytes after the PTS
    size_t payload = 0;   // payload bytes that follow the header
};

// Bytes the header of piece takes: 9 or 14, plus stuffing, plus 4 for private stream 1.
size_t PesPieceHeaderSize(const PesPieceHeader& piece);

// Writes the PES header, the stuffing and, for private stream 1, the sub-stream header
// 80 02 00 01; returns PesPieceHeaderSize(piece).
size_t WritePesPieceHeader(uint8_t* out, const PesPieceHeader& piece);

// The system clock reference of the pack header at pack (90 kHz, extension ignored).
int64_t ReadPackScr(const uint8_t* pack);

// The pack carries a system header. The multiplexer writes one only in the pack before a video
// unit, and every unit starts with a sequence header: a decoder can start at this pack.
bool PackHasSystemHeader(const uint8_t* pack);

// 00 00 01 BE, length (big-endian), then length bytes 0xFF: 6 + length bytes.
void WritePaddingPacket(uint8_t* out, size_t length);

}  // namespace satlyx::capture
