// Arbitrary received bytes through the stream pipeline. The input is a script:
//   byte 0      output: even = program stream (MultiplexStep), odd = elementary hand-over
//   then records of one op byte each:
//     op % 8 == 0  video slice: 2-byte big-endian length, then that many bytes
//     op % 8 == 1  audio slice: the same
//     op % 8 == 2  ResetPipeline
//     otherwise    the round's output step
// A reader thread per output drains its queue so that writes never wait for ever; the program
// stream reader checks that every pack is whole and starts with a pack header.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"
#include "common/bytes/byte_order.h"

namespace {

using satlyx::capture::SampleQueue;
using satlyx::capture::StreamPipeline;

constexpr size_t kPackSize = 2048;
constexpr uint32_t kQueueCapacity = 524288;  // the smallest output queue the filter makes

// Output queues and their readers live for the whole run; a fresh pipeline per input.
struct Drains {
    SampleQueue programStream{[](std::chrono::milliseconds) {}};
    SampleQueue elementary{[](std::chrono::milliseconds) {}};

    Drains()
    {
        if (!programStream.Allocate(kQueueCapacity, 1) || !elementary.Allocate(kQueueCapacity, 1)) {
            std::abort();
        }
        std::thread([this] { DrainPacks(); }).detach();
        std::thread([this] { DrainBytes(); }).detach();
    }

    // The multiplexer writes whole packs only, so the byte stream stays pack-aligned.
    void DrainPacks()
    {
        uint8_t pack[kPackSize];
        for (;;) {
            if (programStream.Read(0, pack, kPackSize) != kPackSize) continue;
            if (satlyx::GetUInt32BE(pack) != 0x000001BA) __builtin_trap();
        }
    }

    void DrainBytes()
    {
        uint8_t buffer[16384];
        for (;;) {
            const size_t available = elementary.AvailableCount(0);
            if (available == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            elementary.Read(0, buffer, available < sizeof buffer ? available : sizeof buffer);
        }
    }
};

class Script {
   public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return position_ >= size_; }
    uint8_t Byte() { return AtEnd() ? 0 : data_[position_++]; }
    // The next slice, clamped to what is left.
    std::pair<const uint8_t*, size_t> Slice()
    {
        size_t length = size_t{Byte()} << 8;
        length |= Byte();
        const size_t available = size_ - position_;
        if (length > available) length = available;
        const uint8_t* start = data_ + position_;
        position_ += length;
        return {start, length};
    }

   private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Drains drains;
    Script script(data, size);
    const uint8_t output = script.Byte() % 4;
    const bool programStream = output % 2 == 0;
    StreamPipeline pipeline(programStream ? &drains.programStream : &drains.elementary,
                            satlyx::capture::QuietPipelineHooks());
    while (!script.AtEnd()) {
        const uint8_t op = script.Byte() % 8;
        if (op == 0 || op == 1) {
            const auto [bytes, length] = script.Slice();
            if (op == 0) {
                pipeline.PushVideo(bytes, length);
            } else {
                pipeline.PushAudio(bytes, length);
            }
        } else if (op == 2) {
            pipeline.ResetPipeline();
        } else if (op == 3) {
            // A length of 0xFFFF stands for a loss of unknown length.
            size_t lost = size_t{script.Byte()} << 8;
            lost |= script.Byte();
            pipeline.NoteVideoLoss(lost == 0xFFFF ? StreamPipeline::kUnknownLoss : lost);
        } else if (op == 4) {
            pipeline.NoteAudioLoss();
        } else if (programStream) {
            pipeline.MultiplexStep();
        } else if (output == 1) {
            pipeline.DeliverVideoElementary();
        } else {
            pipeline.DeliverAudioElementary();
        }
    }
    return 0;
}
