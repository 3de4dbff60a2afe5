#include "viewer/playback/stream_formats.h"

#include "common/bytes/byte_order.h"

namespace satlyx::viewer {

std::vector<uint8_t> MpegAudioFormat()
{
    std::vector<uint8_t> block(40, 0);
    uint8_t* p = block.data();
    PutUInt16LE(p + 0, 0x0050);   // WAVE_FORMAT_MPEG
    PutUInt16LE(p + 2, 2);        // channels
    PutUInt32LE(p + 4, 48000);    // samples per second
    PutUInt32LE(p + 8, 24000);    // average bytes per second
    PutUInt16LE(p + 12, 1);       // block alignment
    PutUInt16LE(p + 14, 16);      // bits per sample
    PutUInt16LE(p + 16, 22);      // the MPEG fields that follow
    PutUInt16LE(p + 18, 2);       // Layer II
    PutUInt32LE(p + 20, 192000);  // bit rate
    PutUInt16LE(p + 24, 1);       // stereo
    return block;
}

}  // namespace satlyx::viewer
