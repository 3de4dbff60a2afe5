#pragma once
// The codes of ISATLYXCapture as one table: for each code, whether GetParameter needs its
// second output, and what GetParameter and SetParameter do (none: the code fails in that
// direction). A new code is one more row.

#include <cstdint>
#include <string>

#include "capture/filter/filter_parameter.h"
#include "capture/receiver/call_result.h"

namespace satlyx::capture {

class CaptureFilter;

struct FilterParameters {
    using Get = CallResult (*)(CaptureFilter& filter, void* out1, void* out2);
    using Set = CallResult (*)(CaptureFilter& filter, int64_t value);
    struct Row {
        FilterParameter code;
        bool needsOut2;
        Get get;
        Set set;
    };

    // The row of a code, null for a code without one (the upper half of a code must be 0).
    static const Row* Find(int64_t code);

   private:
    static CallResult SetText(CaptureFilter& filter, int64_t value,
                              std::string CaptureFilter::*field);
};

}  // namespace satlyx::capture
