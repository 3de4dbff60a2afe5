/*
 * Adapts the session's sample queue to the ProgrammeQueue interface, so that the sample filler
 * does not depend on the queue class. Calls pass straight through, with byte counts narrowed to 32
 * bits.
 */
#pragma once
// The streaming session's output queue as the pins read it.

#include "capture/pins/sample_filler.h"
#include "capture/queue/sample_queue.h"

namespace satlyx::pins {

class OutputQueueReader : public ProgrammeQueue {
   public:
    // Only a reference is kept, so the queue must outlive this reader.
    explicit OutputQueueReader(capture::SampleQueue& queue) : queue_(queue) {}

    bool HasData(int reader, uint32_t count) override { return queue_.HasData(reader, count); }
    uint32_t Read(int reader, uint8_t* destination, uint32_t count) override
    {
        return static_cast<uint32_t>(queue_.Read(reader, destination, count));
    }
    uint32_t ReadToMark(int reader, uint8_t* destination, uint32_t count, bool& hitMark) override
    {
        return static_cast<uint32_t>(queue_.ReadToMark(reader, destination, count, &hitMark));
    }
    void ClearMark() override { queue_.ClearMark(); }

   private:
    capture::SampleQueue& queue_;
};

}  // namespace satlyx::pins
