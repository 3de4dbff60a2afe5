#pragma once
// Byte blocks of several MiB that live for a whole session: the pipeline's input buffer and the
// output ring. Where the system offers it such a block is backed by large pages, so that
// touching it the first time costs a few page faults instead of thousands.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace satlyx::capture {

struct LargeBufferDeleter {
    void operator()(uint8_t* block) const;
};
using LargeBuffer = std::unique_ptr<uint8_t[], LargeBufferDeleter>;

// size bytes, uninitialised; null when the memory is not there.
LargeBuffer AllocateLargeBuffer(size_t size);

}  // namespace satlyx::capture
