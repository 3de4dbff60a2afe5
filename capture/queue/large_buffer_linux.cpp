// Blocks aligned to the 2 MiB large page and marked for transparent huge pages; smaller blocks
// stay plain, since a large page would make them resident whole.

#include <sys/mman.h>

#include <cstdlib>

#include "capture/queue/large_buffer.h"

namespace satlyx::capture {

namespace {
constexpr size_t kLargePage = 2 * 1024 * 1024;
}  // namespace

void LargeBufferDeleter::operator()(uint8_t* block) const
{
    std::free(block);
}

LargeBuffer AllocateLargeBuffer(size_t size)
{
    if (size < kLargePage) return LargeBuffer(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
    const size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    void* block = std::aligned_alloc(kLargePage, rounded);
    // Only a hint: without it the block simply uses ordinary pages.
    if (block) ::madvise(block, rounded, MADV_HUGEPAGE);
    return LargeBuffer(static_cast<uint8_t*>(block));
}

}  // namespace satlyx::capture
