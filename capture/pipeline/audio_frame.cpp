/*
 * Works out the length and playing time of an audio frame from its first bytes alone.
 * ReadAudioFrameHeader picks the reader by sync pattern, and each reader rejects reserved codes
 * before they index a table. The length may exceed the bytes available, so callers have to compare
 * the two themselves.
 */
#include "capture/pipeline/audio_frame.h"

namespace satlyx::capture {

namespace {
constexpr double kTicksPerSecond = 90000;

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][bitrate index]; 0 marks free format and the forbidden 15.
constexpr uint16_t kMpegBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// Indexed by the header's two-bit rate code; MPEG-2 uses half of these rates and MPEG-2.5 a
// quarter.
constexpr uint32_t kMpeg1SampleRates[3] = {44100, 48000, 32000};

// Dolby Digital: kbit/s by frmsizecod / 2, and the sample rates by fscod.
constexpr uint16_t kDolbyBitrates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                         192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kDolbySampleRates[3] = {48000, 44100, 32000};
// Six blocks of 256 samples per channel.
constexpr size_t kDolbySamples = 1536;

// Reads p[0] to p[2] without a length check; the caller has already ensured four bytes and the
// sync bits.
std::optional<AudioFrame> ReadMpegHeader(const uint8_t* p)
{
    const unsigned version = (p[1] >> 3) & 0x03;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned layerBits = (p[1] >> 1) & 0x03;
    const unsigned bitrateIndex = p[2] >> 4;
    const unsigned rateIndex = (p[2] >> 2) & 0x03;
    // These are the reserved codes. Layer bits of 0 would also give layer 4 and a rate index of 3
    // would overrun its table.
    if (version == 1 || layerBits == 0 || rateIndex == 3) return std::nullopt;
    // The layer bits count backwards: 3 is Layer I, 1 is Layer III.
    const unsigned layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const uint32_t kbps = kMpegBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex];
    if (kbps == 0) return std::nullopt;
    uint32_t sampleRate = kMpeg1SampleRates[rateIndex];
    if (version == 2) sampleRate /= 2;
    if (version == 0) sampleRate /= 4;
    const unsigned padding = (p[2] >> 1) & 0x01;
    const uint32_t bitrate = kbps * 1000;  // at most 448000: 144 * bitrate fits 32 bits
    AudioFrame frame;
    size_t samples = 0;
    if (layer == 1) {
        frame.length = (12 * bitrate / sampleRate + padding) * 4;
        samples = 384;
    } else if (layer == 3 && !mpeg1) {
        frame.length = 72 * bitrate / sampleRate + padding;
        samples = 576;
    } else {
        // For example 192 kbit/s at 48 kHz gives 576 bytes, playing 2160 ticks.
        frame.length = 144 * bitrate / sampleRate + padding;
        samples = 1152;
    }
    frame.duration = static_cast<double>(samples) * kTicksPerSecond / sampleRate;
    return frame;
}

std::optional<AudioFrame> ReadDolbyHeader(const uint8_t* p, size_t available)
{
    if (available < 6) return std::nullopt;
    const unsigned rateCode = p[4] >> 6;
    const unsigned sizeCode = p[4] & 0x3F;
    const unsigned bitstreamId = p[5] >> 3;
    // Size codes come in pairs per bitrate, so 38 is the first beyond the 19 table entries.
    if (rateCode == 3 || sizeCode >= 38 || bitstreamId > 10) return std::nullopt;
    const uint32_t kbps = kDolbyBitrates[sizeCode / 2];
    const uint32_t sampleRate = kDolbySampleRates[rateCode];
    size_t words = 0;
    switch (rateCode) {
        case 0:
            // Lengths count 16-bit words: 448 kbit/s at 48 kHz is 896 words, 1792 bytes.
            words = size_t{kbps} * 2;
            break;
        case 1:
            // At 44.1 kHz the frame is no whole number of words, so the low bit of the size code
            // adds one: 448 kbit/s gives 975 or 976.
            words = size_t{kbps} * 1000 * kDolbySamples / sampleRate / 16 + (sizeCode & 1);
            break;
        default:
            words = size_t{kbps} * 3;
            break;
    }
    AudioFrame frame;
    frame.length = words * 2;
    frame.duration = static_cast<double>(kDolbySamples) * kTicksPerSecond / sampleRate;
    return frame;
}
}  // namespace

std::optional<AudioFrame> ReadAudioFrameHeader(const uint8_t* p, size_t available)
{
    if (available < 4) return std::nullopt;
    // Eleven set bits mark MPEG audio, MPEG-2.5 included.
    if (p[0] == 0xFF && (p[1] & 0xE0) == 0xE0) return ReadMpegHeader(p);
    if (p[0] == 0x0B && p[1] == 0x77) return ReadDolbyHeader(p, available);
    return std::nullopt;
}

}  // namespace satlyx::capture
