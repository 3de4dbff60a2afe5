// Plain heap blocks, for systems without a large-page hint.

#include "capture/queue/large_buffer.h"

#include <new>

namespace satlyx::capture {

void LargeBufferDeleter::operator()(uint8_t* block) const
{
    delete[] block;
}

LargeBuffer AllocateLargeBuffer(size_t size)
{
    return LargeBuffer(new (std::nothrow) uint8_t[size]);
}

}  // namespace satlyx::capture
