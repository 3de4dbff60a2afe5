/*
 * Lays out the parts of a program stream pack at the position the caller passes, keeping no state
 * between calls; the caller provides the room. A piece is first measured with PesPieceHeaderSize,
 * so that its payload and stuffing can be fitted to the pack, and then written with the same size.
 * The two readers rely on the fixed layout WritePackHeader produces.
 */
#include "capture/pipeline/program_stream_format.h"

#include <cstring>

#include "capture/pipeline/pts.h"
#include "common/bytes/byte_order.h"

namespace satlyx::capture {

namespace {
void PutStartCode(uint8_t* out, uint8_t code)
{
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x01;
    out[3] = code;
}

// Rates are carried in units of 50 bytes per second.
uint32_t RateUnits(uint32_t muxRate)
{
    return muxRate / 400;
}
}  // namespace

void WritePackHeader(uint8_t* out, int64_t scr, uint32_t muxRate)
{
    const auto s = static_cast<uint64_t>(scr);
    PutStartCode(out, 0xBA);
    // The 33 clock bits are split 3, 15 and 15 with a marker bit after each group; higher bits are
    // dropped. For scr 90000 bytes 4 to 8 become 44 00 16 FC 84.
    out[4] = static_cast<uint8_t>(0x44 | ((s >> 27) & 0x38) | ((s >> 28) & 0x03));
    out[5] = static_cast<uint8_t>(s >> 20);
    out[6] = static_cast<uint8_t>(((s >> 12) & 0xF8) | 0x04 | ((s >> 13) & 0x03));
    out[7] = static_cast<uint8_t>(s >> 5);
    out[8] = static_cast<uint8_t>(((s << 3) & 0xF8) | 0x04);
    out[9] = 0x01;
    // program_mux_rate (22 bits) followed by two marker bits.
    const uint32_t rate = RateUnits(muxRate) << 2 | 0x03;
    // A muxRate of 10080000 gives 25200 units, shifted and marked 0x0189C3, so the bytes are 01 89
    // C3.
    out[10] = static_cast<uint8_t>(rate >> 16);
    out[11] = static_cast<uint8_t>(rate >> 8);
    out[12] = static_cast<uint8_t>(rate);
    out[13] = 0x00;
}

void WriteSystemHeader(uint8_t* out, uint32_t muxRate, uint8_t audioStreamId)
{
    PutStartCode(out, 0xBB);
    PutUInt16BE(out + 4, static_cast<uint16_t>(kSystemHeaderSize - 6));
    // Marker bit, rate_bound (22 bits), marker bit.
    const uint32_t rateBound = 1u << 23 | RateUnits(muxRate) << 1 | 1u;
    // Unlike in the pack header, the rate sits between two markers: 25200 units give 80 C4 E1.
    out[6] = static_cast<uint8_t>(rateBound >> 16);
    out[7] = static_cast<uint8_t>(rateBound >> 8);
    out[8] = static_cast<uint8_t>(rateBound);
    out[9] = 0x04;   // audio_bound 1, fixed 0, CSPS 0
    out[10] = 0xE1;  // audio and video locked, marker, video_bound 1
    out[11] = 0x7F;  // packet_rate_restriction 0, reserved
    out[12] = 0xE0;  // video: buffer scale 1024 bytes, size 512
    out[13] = 0xE2;
    out[14] = 0x00;
    out[15] = audioStreamId;  // audio: buffer scale 128 bytes, size 64
    out[16] = 0xC0;
    out[17] = 0x40;
}

size_t PesPieceHeaderSize(const PesPieceHeader& piece)
{
    return (piece.hasPts ? kPesHeaderWithPts : kPesHeaderWithoutPts) + piece.stuffing +
           (piece.streamId == kPrivateStream1 ? kSubstreamHeaderSize : 0);
}

size_t WritePesPieceHeader(uint8_t* out, const PesPieceHeader& piece)
{
    const size_t base = piece.hasPts ? kPesHeaderWithPts : kPesHeaderWithoutPts;
    const size_t size = PesPieceHeaderSize(piece);
    PutStartCode(out, piece.streamId);
    // The length excludes the first 6 bytes but includes the sub-stream header: 18 header bytes
    // and 2016 of payload give 2028.
    PutUInt16BE(out + 4, static_cast<uint16_t>(size + piece.payload - 6));
    out[6] = 0x80;
    out[7] = piece.hasPts ? 0x80 : 0x00;
    // Counts only the PTS and stuffing, 5 + 3 = 8 for instance. The sub-stream header is left out
    // because a PES parser sees it as payload.
    out[8] = static_cast<uint8_t>(base - 9 + piece.stuffing);
    uint8_t* p = out + 9;
    if (piece.hasPts) {
        EncodePts(p, piece.pts);
        p += 5;
    }
    std::memset(p, 0xFF, piece.stuffing);
    p += piece.stuffing;
    if (piece.streamId == kPrivateStream1) {
        // Sub-stream 0x80, two frame headers, first access unit at offset 1.
        p[0] = 0x80;
        p[1] = 0x02;
        p[2] = 0x00;
        p[3] = 0x01;
    }
    return size;
}

void WritePaddingPacket(uint8_t* out, size_t length)
{
    PutStartCode(out, 0xBE);
    // The length leaves out the 6 header bytes: a pack filled to 32 bytes is closed with 2048 - 6
    // - 32 = 2010.
    PutUInt16BE(out + 4, static_cast<uint16_t>(length));
    std::memset(out + kPaddingHeaderSize, 0xFF, length);
}

int64_t ReadPackScr(const uint8_t* pack)
{
    const uint64_t b4 = pack[4], b5 = pack[5], b6 = pack[6], b7 = pack[7], b8 = pack[8];
    // The operands are 64 bits wide because the top clock bit lands on bit 32; the masks strip the
    // markers.
    const uint64_t scr = ((b4 & 0x38) << 27) | ((b4 & 0x03) << 28) | (b5 << 20) |
                         ((b6 & 0xF8) << 12) | ((b6 & 0x03) << 13) | (b7 << 5) | (b8 >> 3);
    return static_cast<int64_t>(scr);
}

bool PackHasSystemHeader(const uint8_t* pack)
{
    // Looks directly behind the 14-byte pack header, which is right only while that header ends
    // with no pack stuffing.
    const uint8_t* h = pack + kPackHeaderSize;
    return h[0] == 0x00 && h[1] == 0x00 && h[2] == 0x01 && h[3] == 0xBB;
}

}  // namespace satlyx::capture
