#pragma once
// How many sample buffers of which size each pin asks its allocator for.

#include <cstdint>

#include "capture/pins/media_types.h"

namespace satlyx::pins {

inline constexpr int32_t kProgrammeBufferSize = 147456;
inline constexpr int32_t kProgrammeBufferCount = 32;

struct BufferRequest {
    int32_t count;
    int32_t size;
    int32_t alignment;
    int32_t prefix;
};

// The colour-bar pin uses one buffer of its picture; every other pin 32 large ones.
BufferRequest DecideBuffers(PinKind kind, uint32_t mediaTypeSampleSize);

// The allocator may grant more than asked, never less.
inline bool BufferGrantAcceptable(const BufferRequest& asked, int32_t grantedSize)
{
    return grantedSize >= asked.size;
}

}  // namespace satlyx::pins
