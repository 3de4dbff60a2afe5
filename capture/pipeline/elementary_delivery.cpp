// Elementary hand-over when only one stream is wanted: the payloads go out as a plain byte
// stream, audio from its first frame header on.

#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::capture {

namespace {
// ISO/IEC 11172-3 sampling frequencies by the two-bit index of the frame header.
constexpr int32_t kMpegSampleRates[4] = {44100, 48000, 32000, 0};

// MPEG-1 Layer II frame header without CRC at 192 kbit/s and 44.1 kHz, the frame that the
// audio pin turns into a sample boundary.
bool IsMarkerFrame(const uint8_t* p, size_t n)
{
    return n >= 4 && p[0] == 0xFF && p[1] == 0xFD && p[2] == 0xA0;
}
}  // namespace

void StreamPipeline::DeliverVideoElementary()
{
    KeepOpenPack();
    for (size_t i = 0; i < videoQueue_.Size(); ++i) {
        const auto payload = videoQueue_.At(i).payload;
        WriteOutput(payload.data(), payload.size());
    }
    videoQueue_.Clear();
}

void StreamPipeline::DeliverAudioElementary()
{
    KeepOpenPack();
    for (size_t i = 0; i < audioQueue_.Size(); ++i) {
        const QueuedPacket& packet = audioQueue_.At(i);
        const auto payload = packet.payload;
        const uint8_t* p = payload.data();
        size_t n = payload.size();
        if (audioElementarySynced_) {
            if (IsMarkerFrame(p, n)) {
                if (hooks_.audioMarker) hooks_.audioMarker();
                if (output_) output_->SetMark();
            }
        } else {
            const bool dolby = packet.StreamId() == kPrivateStream1;
            while (n >= 4) {
                if (dolby ? (p[0] == 0x0B && p[1] == 0x77)
                          : (p[0] == 0xFF && (p[1] & 0xF0) == 0xF0)) {
                    if (!dolby) {
                        audioSampleRate_.store(kMpegSampleRates[(p[2] >> 2) & 0x03],
                                               std::memory_order_relaxed);
                    }
                    audioElementarySynced_ = true;
                    break;
                }
                ++p;
                --n;
            }
        }
        if (audioElementarySynced_) WriteOutput(p, n);
    }
    audioQueue_.Clear();
}

}  // namespace satlyx::capture
