// Audio input stage: finds the PES packets of the one accepted audio stream and cuts each into
// chunks of whole frames, timestamped by interpolating towards the next packet's PTS.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/pipeline/audio_frame.h"
#include "capture/pipeline/start_code_scan.h"
#include "capture/pipeline/stream_pipeline.h"
#include "common/bytes/byte_order.h"

namespace satlyx::capture {

namespace {
constexpr size_t kDefaultChunk = 2020;
constexpr double kDiscontinuityLimit = 10800;
// Packet timestamps off their frames' playing time by less than this are taken as they are.
constexpr double kFrameTimeSlack = 90;

struct PesSearch {
    size_t start = 0;
    size_t length = 0;  // 0: no complete packet at start
};

// Next complete PES packet in p: one of the private/padding ids or one with an MPEG-2 header.
PesSearch FindAudioPes(const uint8_t* p, size_t len)
{
    PesSearch result;
    if (len < 4) return result;
    const size_t limit = len - 3;
    size_t s = 0;
    for (;;) {
        s = FindStartCodePrefix(p, s, limit);
        result.start = s;
        if (s >= limit) return result;
        const size_t rem = len - s;
        // Whether the header is plausible is decided before waiting for the whole packet, so a
        // false start code with a large length does not hold up the packets behind it.
        if (rem < 7) return result;
        const uint8_t id = p[s + 3];
        if (id == 0xBF || id == 0xBE || (p[s + 6] & 0xC0) == 0x80) {
            const size_t total = DeclaredPesSize(p + s);
            if (rem >= total) result.length = total;
            return result;
        }
        s += 1;
    }
}

struct FrameRun {
    size_t bytes = 0;     // of the whole frames from the payload's start
    double duration = 0;  // how long they play, ticks
};

// The whole frames at the start of payload, one after the other, up to the first byte that
// starts none or the first frame that does not fit.
FrameRun WholeFrames(std::span<const uint8_t> payload)
{
    FrameRun run;
    while (run.bytes < payload.size()) {
        const auto frame =
            ReadAudioFrameHeader(payload.data() + run.bytes, payload.size() - run.bytes);
        if (!frame || frame->length == 0 || frame->length > payload.size() - run.bytes) break;
        run.bytes += frame->length;
        run.duration += frame->duration;
    }
    return run;
}

// Frame sizes the chunks keep together: MPEG-1 Layer II at 192 kbit/s and 48 kHz, Dolby Digital
// at 448 kbit/s and 48 kHz, and a 167-byte frame; the last one dividing the payload wins.
size_t ChunkSize(size_t payload)
{
    size_t chunk = kDefaultChunk;
    for (const size_t frame : {size_t{576}, size_t{1792}, size_t{167}}) {
        if (payload % frame == 0) chunk = frame * (kDefaultChunk / frame);
    }
    return chunk;
}
}  // namespace

bool StreamPipeline::AcceptAudioStream(uint8_t* packet)
{
    if (packet[3] >= 0xC0 && packet[3] <= 0xDF) packet[3] = 0xC0;
    if (audioStreamId_ == 0 && (packet[3] == 0xBC || packet[3] == 0xBD || packet[3] == 0xC0)) {
        audioStreamId_ = packet[3];
    }
    return packet[3] == audioStreamId_;
}

void StreamPipeline::CheckAudioStep(double pts, double nextPts, size_t payloadBytes)
{
    if (pts < 0 || nextPts < 0 || payloadBytes == 0) return;
    // A packet lasts as long as its bytes play, so the step to the next packet is its payload
    // at the rate the previous step showed; packets of any length (six Layer II frames, four
    // Dolby Digital frames) keep to it, a jump does not.
    const double step = PtsDiff(nextPts, pts);
    const double ticksPerByte = step / static_cast<double>(payloadBytes);
    bool agrees = false;
    if (audioTicksPerByte_ != kUnknownPts) {
        const double expected = audioTicksPerByte_ * static_cast<double>(payloadBytes);
        agrees = std::fabs(step - expected) <= kDiscontinuityLimit;
        // A rate learned across a jump (say while waiting for sync) is not trusted, so the
        // first regular step after it is no jump.
        if (!agrees && audioRateConfirmed_ && !waitingForSync()) discontinuity_ = true;
    }
    // A step within the limit keeps the rate: learned from a short packet followed by a small
    // gap, it would make the next regular step look like a jump.
    if (!agrees) audioTicksPerByte_ = ticksPerByte;
    audioRateConfirmed_ = agrees;
}

void StreamPipeline::SplitAudioPes(std::span<const uint8_t> packet, double duration)
{
    const auto payload = PesPayload(packet);
    const double pts = PesPts(packet);
    // Chunks without a timestamp could not be placed on the output time line; stamping them
    // from an unknown value would make the multiplexer drop everything queued.
    if (pts < 0) return;

    const size_t m = payload.size();
    if (m == 0) return;
    const uint8_t* const bytes = payload.data();
    // A payload that starts with a frame header is cut at its frames, so every chunk starts
    // with a whole frame; anything else falls back to fixed chunk sizes.
    const bool framed = ReadAudioFrameHeader(bytes, m).has_value();
    const size_t chunk = ChunkSize(m);
    size_t longFrameEnd = 0;  // end of a frame longer than a chunk that is being cut
    const auto nextChunk = [&](size_t offset) -> size_t {
        if (!framed) return std::min(m - offset, chunk);
        if (longFrameEnd > offset) return std::min(longFrameEnd - offset, kDefaultChunk);
        size_t n = 0;
        while (offset + n < m) {
            const auto frame = ReadAudioFrameHeader(bytes + offset + n, m - offset - n);
            // Damaged or foreign bytes go out as they are, in chunks of the default size.
            if (!frame) return n > 0 ? n : std::min(m - offset, kDefaultChunk);
            const size_t length = std::min(frame->length, m - offset - n);
            if (n + length > kDefaultChunk) {
                if (n > 0) return n;
                longFrameEnd = offset + length;
                return kDefaultChunk;
            }
            n += length;
        }
        return n;
    };

    const uint8_t streamId = packet[3];
    const auto base = static_cast<int64_t>(std::trunc(pts));
    size_t offset = 0;
    while (offset < m) {
        const size_t n = nextChunk(offset);
        // The chunk's time is that of its first byte; with frames of one length that is the
        // time of its first frame.
        const double done =
            1.0 - static_cast<double>(m - offset) / static_cast<double>(m);
        const int64_t chunkPts = static_cast<int64_t>(std::trunc(done * duration)) + base;
        // A chunk that cannot be stored is lost; the next one keeps its own timestamp.
        audioQueue_.AppendCopy(streamId, true, chunkPts, payload.subspan(offset, n));
        offset += n;
    }
}

void StreamPipeline::PushAudio(const uint8_t* data, size_t n)
{
    if (audioFill_ + n > kAudioInputCapacity) {
        audioFill_ = 0;
        n = std::min(n, kAudioInputCapacity);
    }
    if (n > 0) std::memcpy(audioInput_.get() + audioFill_, data, n);
    audioFill_ += n;

    uint8_t* const input = audioInput_.get();
    size_t pos = 0;
    while (pos < audioFill_) {
        const PesSearch found = FindAudioPes(input + pos, audioFill_ - pos);
        if (found.length == 0) {
            pos += found.start;
            break;
        }
        uint8_t* packet = input + pos + found.start;
        if (!AcceptAudioStream(packet)) {
            pos += found.start + found.length;
            continue;
        }
        // The packet's duration is the distance to the next accepted packet, so it waits until
        // that one is complete.
        const uint8_t* next = nullptr;
        size_t nextLength = 0;
        size_t q = pos + found.start + found.length;
        while (q < audioFill_) {
            const PesSearch behind = FindAudioPes(input + q, audioFill_ - q);
            if (behind.length == 0) break;
            if (AcceptAudioStream(input + q + behind.start)) {
                next = input + q + behind.start;
                nextLength = behind.length;
                break;
            }
            q += behind.start + behind.length;
        }
        if (!next) {
            pos += found.start;
            break;
        }
        const std::span<const uint8_t> current(packet, found.length);
        const double pts = PesPts(current);
        const double nextPts = PesPts({next, nextLength});
        CheckAudioStep(pts, nextPts, PesPayload(current).size());
        double duration = PtsDiff(nextPts, pts);
        // Where packets went missing the next one starts later than this one ends: its chunks
        // are timed by their frames.
        const FrameRun frames = WholeFrames(PesPayload(current));
        if (frames.bytes == PesPayload(current).size() &&
            std::fabs(duration - frames.duration) > kFrameTimeSlack) {
            duration = frames.duration;
        }
        SplitAudioPes(current, duration);
        pos += found.start + found.length;
    }
    if (pos > 0) {
        std::memmove(input, input + pos, audioFill_ - pos);
        audioFill_ -= pos;
    }
}

void StreamPipeline::FlushAudioInput(bool keepPartial)
{
    uint8_t* const input = audioInput_.get();
    size_t pos = 0;
    while (pos < audioFill_) {
        const PesSearch found = FindAudioPes(input + pos, audioFill_ - pos);
        uint8_t* packet = input + pos + found.start;
        size_t length = found.length;
        if (length == 0) {
            // A packet whose end is missing: only its whole frames are kept.
            const size_t available = audioFill_ - pos - found.start;
            if (!keepPartial || available < 9 || (packet[6] & 0xC0) != 0x80 ||
                available < size_t{9} + packet[8]) {
                break;
            }
            const size_t headerSize = size_t{9} + packet[8];
            const FrameRun frames = WholeFrames({packet + headerSize, available - headerSize});
            if (frames.bytes == 0) break;
            length = headerSize + frames.bytes;
        }
        if (AcceptAudioStream(packet)) {
            // No packet follows to tell the duration: the frames tell it, or the rate the
            // stream has shown so far.
            const std::span<const uint8_t> current(packet, length);
            const auto payload = PesPayload(current);
            const FrameRun frames = WholeFrames(payload);
            double duration = frames.duration;
            if (frames.bytes == 0 && audioTicksPerByte_ > 0) {
                duration = audioTicksPerByte_ * static_cast<double>(payload.size());
            }
            SplitAudioPes(current, duration);
        }
        if (found.length == 0) break;
        pos += found.start + found.length;
    }
    audioFill_ = 0;
}

void StreamPipeline::EndAudioInput()
{
    FlushAudioInput(false);
    audioEnded_ = true;
}

void StreamPipeline::NoteAudioLoss()
{
    // What came before the loss is cut now; the next packet found after it starts afresh.
    FlushAudioInput(true);
    // The step across the loss says nothing about the stream's rate.
    audioTicksPerByte_ = kUnknownPts;
    audioRateConfirmed_ = false;
}

}  // namespace satlyx::capture
