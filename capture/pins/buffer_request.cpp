/*
 * Gives the colour bars one buffer of the media type's sample size, other pins fixed programme
 * buffers.
 */
#include "capture/pins/buffer_request.h"

namespace satlyx::pins {

BufferRequest DecideBuffers(PinKind kind, uint32_t mediaTypeSampleSize)
{
    if (kind == PinKind::ColourBars) return {1, static_cast<int32_t>(mediaTypeSampleSize), 1, 0};
    return {kProgrammeBufferCount, kProgrammeBufferSize, 1, 0};
}

}  // namespace satlyx::pins
