/*
 * Asks the kernel about sockets through their descriptors: ioctl for the bytes waiting, poll for
 * readiness and for the end of a connect attempt. The functions share no state, and both poll
 * loops treat an interrupting signal as a reason to wait again, not as a failure.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "common/net/socket_extras.h"

namespace satlyx::net {

std::optional<size_t> BytesAvailable(const Socket& socket)
{
    int count = 0;
    // A negative count would turn into a huge size_t, so it is rejected before the cast.
    if (::ioctl(static_cast<int>(socket.NativeHandle()), FIONREAD, &count) != 0 || count < 0) {
        return std::nullopt;
    }
    return static_cast<size_t>(count);
}

WaitResult WaitAnyReadable(std::span<const Socket* const> sockets, int timeoutMs)
{
    // If no open socket is found the list stays empty, and poll with no entries simply sleeps for
    // timeoutMs and returns 0, reported as Timeout.
    std::vector<pollfd> fds;
    for (const Socket* socket : sockets) {
        if (socket != nullptr && socket->IsOpen()) {
            fds.push_back({static_cast<int>(socket->NativeHandle()), POLLIN, 0});
        }
    }
    for (;;) {
        int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready > 0) return WaitResult::Ready;
        if (ready == 0) return WaitResult::Timeout;
        if (errno != EINTR) return WaitResult::Error;
    }
}

bool ShutdownBoth(Socket& socket)
{
    return ::shutdown(static_cast<int>(socket.NativeHandle()), SHUT_RDWR) == 0;
}

ProbeOutcome ProbeConnect(Ipv4Address address, uint16_t port, int timeoutMs)
{
    // The probe owns its socket, so every return below closes it, even with the connect still
    // under way.
    Socket socket = Socket::OpenTcp();
    if (!socket.IsOpen() || !socket.SetNonBlocking(true)) {
        return ProbeOutcome::Error;
    }
    int fd = static_cast<int>(socket.NativeHandle());
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address.value);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return ProbeOutcome::Answered;
    }
    if (errno != EINPROGRESS) {
        // Refused at once (or unreachable): the attempt finished, which is an answer.
        return ProbeOutcome::Answered;
    }
    // A finished connect makes the socket writable; a refused one wakes poll too, as POLLERR and
    // POLLHUP are reported without being asked for. Both count as Answered, so revents is not
    // examined.
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, timeoutMs);
        if (ready > 0) return ProbeOutcome::Answered;
        if (ready == 0) return ProbeOutcome::Timeout;
        if (errno != EINTR) return ProbeOutcome::Error;
    }
}

bool IsUnknownOptionError(int error)
{
    return error == ENOPROTOOPT || error == EINVAL;
}

}  // namespace satlyx::net
