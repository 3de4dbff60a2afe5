#pragma once
// Socket calls the capture filter's receiver access needs beyond the common socket layer: the
// count of bytes ready to read, a shutdown that wakes a receive blocked on another thread, and
// the bounded connect attempt that only asks whether a host answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/net/socket.h"

namespace satlyx::net {

// Bytes that a Receive would return at once (FIONREAD); none when the query fails.
std::optional<size_t> BytesAvailable(const Socket& socket);

// Shuts down both directions; a Receive blocked on another thread returns.
bool ShutdownBoth(Socket& socket);

enum class ProbeOutcome {
    Answered,  // connected, or refused: either way the host is there
    Timeout,   // no answer within the time
    Error,     // the attempt could not be made
};

// Starts a non-blocking connect and waits up to timeoutMs for it to finish either way.
ProbeOutcome ProbeConnect(Ipv4Address address, uint16_t port, int timeoutMs);

// Waits until a Receive on one of the sockets would not block (data, end of stream or an error)
// or timeoutMs passes; closed sockets in the list are left out. With none to wait on it just
// waits out the time.
WaitResult WaitAnyReadable(std::span<const Socket* const> sockets, int timeoutMs);

// True for the errors with which the system says it does not know a socket option at all
// (ENOPROTOOPT, EINVAL; their Winsock counterparts), as opposed to refusing a value.
bool IsUnknownOptionError(int error);

}  // namespace satlyx::net
