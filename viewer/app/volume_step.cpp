#include "viewer/app/volume_step.h"

#include <algorithm>

namespace satlyx::viewer {

int32_t VolumeAfterStep(int32_t current, int wheelDelta)
{
    // The renderer's range is -10000 ... 0; a value outside it still ends inside the limits.
    int64_t next = static_cast<int64_t>(current) + (wheelDelta < 0 ? kVolumeStep : -kVolumeStep);
    if (wheelDelta < 0) return static_cast<int32_t>(std::min<int64_t>(next, kHighestVolume));
    return static_cast<int32_t>(std::max<int64_t>(next, kLowestVolume));
}

}  // namespace satlyx::viewer
