/*
 * Finds the payload and PTS of a PES packet and writes the header that queued packets carry. The
 * size a packet declares is only an upper limit, since PesPayload also stops at the end of the
 * buffer.
 */
#include "capture/pipeline/pes_packet.h"

#include <algorithm>

#include "capture/pipeline/pts.h"
#include "common/bytes/byte_order.h"

namespace satlyx::capture {

size_t DeclaredPesSize(const uint8_t* p)
{
    const size_t length = GetUInt16BE(p + 4);
    return (length == 0 ? 65536 : length) + 6;
}

std::span<const uint8_t> PesPayload(std::span<const uint8_t> packet)
{
    if (packet.size() < 9) return {};
    const size_t begin = 9 + size_t{packet[8]};
    const size_t end = std::min(DeclaredPesSize(packet.data()), packet.size());
    if (begin >= end) return {};
    return packet.subspan(begin, end - begin);
}

double PesPts(std::span<const uint8_t> packet)
{
    return DecodePts(packet.data(), packet.size());
}

void WriteQueuedPesHeader(uint8_t* out, uint8_t streamId, size_t payload, bool unitStart,
                          int64_t pts)
{
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x01;
    out[3] = streamId;
    // The 8 covers three flag and length bytes and the 5-byte PTS: payload 100 gives 108, which
    // DeclaredPesSize reads as 114 = 14 + 100.
    PutUInt16BE(out + 4, static_cast<uint16_t>(payload + 8));
    out[6] = unitStart ? 0x81 : 0x80;
    out[7] = 0x80;
    out[8] = 5;
    EncodePts(out + 9, pts);
}

}  // namespace satlyx::capture
