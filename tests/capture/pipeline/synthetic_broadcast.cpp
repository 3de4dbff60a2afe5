/*
 * Builds a test broadcast as a list of packets sorted by arrival time, then plays it into a
 * pipeline in rounds one picture long and collects the output. Timestamps follow from the packet
 * index alone, so a test can work out the times it expects.
 */
#include "tests/capture/pipeline/synthetic_broadcast.h"

#include <algorithm>
#include <cmath>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"

namespace satlyx::capture::test {

namespace {
constexpr double kPictureTicks = 3600;
constexpr size_t kIntraPicture = 9000;
constexpr size_t kOtherPicture = 1500;
}  // namespace

std::vector<ArrivingBytes> MakeBroadcast(const BroadcastShape& shape)
{
    std::vector<ArrivingBytes> out;
    const double end = shape.seconds * 90000;
    // A picture is made if it starts before the end: 3 s give 270000 / 3600 = 75. The audio loop
    // has the same rule, so 8640-tick packets number 32 and the last runs past the end.
    for (size_t i = 0; static_cast<double>(i) * kPictureTicks < end; ++i) {
        ArrivingBytes picture;
        picture.video = true;
        picture.arrival = static_cast<double>(i) * kPictureTicks;
        picture.pts = shape.videoPts + static_cast<int64_t>(i) * 3600;
        picture.bytes = VideoPesHeader(picture.pts);
        const bool unitStart = i % shape.gop == 0;
        if (unitStart) Append(picture.bytes, SequenceHeader());
        Append(picture.bytes, Picture(unitStart ? kIntraPicture : kOtherPicture,
                                      static_cast<uint8_t>(i)));
        out.push_back(std::move(picture));
    }
    const double packetTicks = FrameTicks(shape) * static_cast<double>(shape.framesPerPacket);
    for (size_t j = 0; static_cast<double>(j) * packetTicks < end; ++j) {
        ArrivingBytes packet;
        packet.arrival = static_cast<double>(j) * packetTicks;
        // The offset shifts only the PTS, not the arrival: at 13500 ticks, the packet arriving at
        // 8640 gets PTS 900000 + 13500 + 8640 = 922140.
        packet.pts = shape.videoPts + static_cast<int64_t>(std::llround(shape.offset)) +
                     static_cast<int64_t>(std::llround(packet.arrival));
        const Bytes frames =
            shape.dolby ? DolbyFrames(shape.framesPerPacket, shape.audioKbps, static_cast<uint8_t>(j))
                        : LayerTwoFrames(shape.framesPerPacket, shape.audioKbps,
                                         static_cast<uint8_t>(j));
        packet.bytes = Pes(shape.dolby ? 0xBD : 0xC0, packet.pts, frames);
        out.push_back(std::move(packet));
    }
    // Stable, so that a picture stays ahead of audio arriving at the same tick; outputs compared
    // by hash need a fixed feeding order.
    std::stable_sort(out.begin(), out.end(), [](const ArrivingBytes& a, const ArrivingBytes& b) {
        return a.arrival < b.arrival;
    });
    return out;
}

Bytes RunBroadcast(StreamPipeline& pipeline, SampleQueue& output,
                   const std::vector<ArrivingBytes>& broadcast,
                   const std::function<bool(const ArrivingBytes&)>& drop)
{
    Bytes written;
    size_t next = 0;
    for (double round = 0; next < broadcast.size(); round += kPictureTicks) {
        // Pictures arrive exactly on a round's time and must go in with that round, hence <=;
        // audio arriving at 8640 waits for the round at 10800.
        for (; next < broadcast.size() && broadcast[next].arrival <= round; ++next) {
            const ArrivingBytes& item = broadcast[next];
            if (drop && drop(item)) continue;
            if (item.video) {
                pipeline.PushVideo(item.bytes.data(), item.bytes.size());
            } else {
                pipeline.PushAudio(item.bytes.data(), item.bytes.size());
            }
        }
        pipeline.MultiplexStep();
        // Drained after the step, so that the last round's packs are not left in the queue.
        Append(written, Drain(output));
    }
    return written;
}

uint64_t Fnv1a(std::span<const uint8_t> bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    // XOR comes before the multiplication, which wraps at 64 bits; stored hashes depend on this
    // order. Empty input returns the start value.
    for (const uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

}  // namespace satlyx::capture::test
