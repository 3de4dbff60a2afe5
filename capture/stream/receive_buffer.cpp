#include "capture/stream/receive_buffer.h"

namespace satlyx::capture {

namespace {
// One Ethernet frame's payload: a buffer this small is not worth asking for.
constexpr int32_t kSmallestRequest = 1460;
}  // namespace

int32_t RequestReceiveBuffer(ReceiveBufferOption& option, int32_t size)
{
    while (size > kSmallestRequest) {
        if (option.Set(size)) {
            return option.Get().value_or(0);
        }
        if (option.LastErrorIsUnknownOption()) {
            return 0;
        }
        size >>= 1;
    }
    return 0;
}

}  // namespace satlyx::capture
