#pragma once
// Asking the system for a larger socket receive buffer, halving the request while it refuses.

#include <cstdint>
#include <optional>

namespace satlyx::capture {

// The receive-buffer option of one socket.
class ReceiveBufferOption {
   public:
    virtual ~ReceiveBufferOption() = default;
    virtual bool Set(int32_t size) = 0;
    virtual std::optional<int32_t> Get() = 0;
    // True when the last refusal means the option is not known at all, so smaller sizes would
    // be refused as well.
    virtual bool LastErrorIsUnknownOption() = 0;
};

// Requests size (halving while refused and still above 1460 bytes); returns the size the socket
// then reports, or 0 when no request succeeded or size was 1460 or less (nothing touched).
int32_t RequestReceiveBuffer(ReceiveBufferOption& option, int32_t size);

}  // namespace satlyx::capture
