/*
 * Does the socket queries with Winsock calls, using select on sets of handles both to wait for
 * data and to follow a connect attempt. Timeouts arrive in milliseconds and are split into the
 * seconds and microseconds select wants. The functions keep no state between calls, but the socket
 * library must have been started before them.
 */
#include <winsock2.h>

#include "common/net/socket_extras.h"

namespace satlyx::net {

std::optional<size_t> BytesAvailable(const Socket& socket)
{
    u_long count = 0;
    if (::ioctlsocket(static_cast<SOCKET>(socket.NativeHandle()), FIONREAD, &count) != 0) {
        return std::nullopt;
    }
    return static_cast<size_t>(count);
}

WaitResult WaitAnyReadable(std::span<const Socket* const> sockets, int timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    for (const Socket* socket : sockets) {
        // Winsock's fd_set is a counted array of handles, not a bitmap, so FD_SETSIZE limits how
        // many sockets fit and not how large a handle's value may be.
        if (socket != nullptr && socket->IsOpen() && readable.fd_count < FD_SETSIZE) {
            FD_SET(static_cast<SOCKET>(socket->NativeHandle()), &readable);
        }
    }
    if (readable.fd_count == 0) {
        // Winsock's select refuses an empty set.
        ::Sleep(static_cast<DWORD>(timeoutMs));
        return WaitResult::Timeout;
    }
    // 2500 ms becomes 2 s and 500000 microseconds.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument, so 0 will do.
    int ready = ::select(0, &readable, nullptr, nullptr, &timeout);
    if (ready > 0) return WaitResult::Ready;
    return ready == 0 ? WaitResult::Timeout : WaitResult::Error;
}

bool ShutdownBoth(Socket& socket)
{
    return ::shutdown(static_cast<SOCKET>(socket.NativeHandle()), SD_BOTH) == 0;
}

ProbeOutcome ProbeConnect(Ipv4Address address, uint16_t port, int timeoutMs)
{
    Socket socket = Socket::OpenTcp();
    if (!socket.IsOpen() || !socket.SetNonBlocking(true)) {
        return ProbeOutcome::Error;
    }
    auto handle = static_cast<SOCKET>(socket.NativeHandle());
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address.value);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return ProbeOutcome::Answered;
    }
    // Winsock reports a connect that is still under way as WSAEWOULDBLOCK, where POSIX systems use
    // EINPROGRESS.
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        return ProbeOutcome::Answered;
    }
    // A refused connect shows up in the exception set on Windows, a finished one as writable.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(handle, &writable);
    FD_SET(handle, &failed);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // The handle is in both sets, so either outcome ends the wait, and which set it came back in
    // makes no difference to the result.
    int ready = ::select(0, nullptr, &writable, &failed, &limit);
    if (ready > 0) return ProbeOutcome::Answered;
    if (ready == 0) return ProbeOutcome::Timeout;
    return ProbeOutcome::Error;
}

bool IsUnknownOptionError(int error)
{
    return error == WSAENOPROTOOPT || error == WSAEINVAL;
}

}  // namespace satlyx::net
