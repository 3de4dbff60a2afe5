#pragma once
// Where the pipeline's output goes: the session's output queue, or anything else that takes the
// packs and payloads in order, such as a file converter's write buffer.

#include <cstddef>
#include <cstdint>

namespace satlyx::capture {

class SampleQueue;

class PipelineOutput {
   public:
    virtual ~PipelineOutput() = default;
    // The next n bytes of output; may block while the consumer is behind.
    virtual void Write(const uint8_t* data, size_t n) = 0;
    // The next byte starts a marked sample (the audio pin's marker frame).
    virtual void SetMark() {}
    // Where the next 2048-byte pack may be built in place, so that writing it needs no copy:
    // valid until the next Write, which is then handed exactly that area. Null when the output
    // has no such place; the pipeline then builds the pack in its own buffer.
    virtual uint8_t* PackSpace() { return nullptr; }
};

// Writes into a SampleQueue, as the stream thread does for the output pins.
class SampleQueueOutput final : public PipelineOutput {
   public:
    explicit SampleQueueOutput(SampleQueue* queue) : queue_(queue) {}
    void Write(const uint8_t* data, size_t n) override;
    void SetMark() override;

   private:
    SampleQueue* queue_;
};

}  // namespace satlyx::capture
