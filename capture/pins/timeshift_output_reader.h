#pragma once
// The timeshift output as the program-stream pin reads it: from the output queue at live, from
// the store behind it.

#include "capture/pins/sample_filler.h"
#include "capture/timeshift/timeshift_output.h"

namespace satlyx::pins {

class TimeshiftOutputReader : public ProgrammeQueue {
   public:
    explicit TimeshiftOutputReader(capture::TimeshiftOutput& output) : output_(output) {}

    bool HasData(int, uint32_t count) override { return output_.HasData(count); }
    uint32_t Read(int, uint8_t* destination, uint32_t count) override
    {
        return output_.Read(destination, count);
    }
    // Only a multiplexed program stream is kept, and it carries no marks.
    uint32_t ReadToMark(int, uint8_t* destination, uint32_t count, bool& hitMark) override
    {
        hitMark = false;
        return output_.Read(destination, count);
    }
    void ClearMark() override {}
    bool TakeDiscontinuity() override { return output_.TakeDiscontinuity(); }

   private:
    capture::TimeshiftOutput& output_;
};

}  // namespace satlyx::pins
