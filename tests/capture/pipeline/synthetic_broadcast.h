#pragma once
// A broadcast made up in memory: video units of one GOP with a PES header per picture, audio
// packets of whole frames, each byte stamped with the time it arrives, so that tests can run the
// pipeline over many audio/video offsets, packet sizes and GOP lengths without media files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
class StreamPipeline;
}

namespace satlyx::capture::test {

struct BroadcastShape {
    size_t gop = 12;                // pictures per unit
    bool dolby = false;             // Dolby Digital instead of MPEG-1 Layer II
    unsigned audioKbps = 192;
    size_t framesPerPacket = 4;
    double offset = 0;              // audio PTS minus video PTS of what arrives together, ticks
    double seconds = 3;
    int64_t videoPts = 900000;      // PTS of the first picture
};

struct ArrivingBytes {
    double arrival = 0;  // ticks from the start
    bool video = false;
    Bytes bytes;
    int64_t pts = -1;    // of the PES packet these bytes start
};

// Video and audio packets in order of arrival.
std::vector<ArrivingBytes> MakeBroadcast(const BroadcastShape& shape);

inline double FrameTicks(const BroadcastShape& shape) { return shape.dolby ? 2880 : 2160; }

// Feeds the broadcast in 40 ms rounds, with one multiplexer step per round, and returns what
// the pipeline wrote. drop, when given, decides for each packet whether it is lost on the way.
Bytes RunBroadcast(StreamPipeline& pipeline, SampleQueue& output,
                   const std::vector<ArrivingBytes>& broadcast,
                   const std::function<bool(const ArrivingBytes&)>& drop = nullptr);

// A small hash of a byte stream, to compare outputs with a reference run.
uint64_t Fnv1a(std::span<const uint8_t> bytes);

}  // namespace satlyx::capture::test
