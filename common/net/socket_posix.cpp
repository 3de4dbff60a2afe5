// BSD socket implementation of the socket layer.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/net/socket.h"

namespace satlyx::net {

namespace {

int Fd(Socket::Native handle)
{
    return static_cast<int>(handle);
}

sockaddr_in ToSockaddr(Ipv4Address address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address.value);
    return sa;
}

Socket OpenSocket(int type, int protocol)
{
    // SOCK_CLOEXEC is set in the same call, so a child started by another thread cannot inherit
    // the descriptor in between.
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? Socket() : Socket(static_cast<Socket::Native>(fd));
}

// Has to run right after the system call, since errno alone explains a negative count. A count of
// 0 is Ok too: from a receive it means that a TCP peer has finished sending, or that an empty
// datagram came in.
IoResult FromCount(ssize_t count)
{
    if (count >= 0) return {IoStatus::Ok, static_cast<size_t>(count)};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WouldBlock, 0};
    return {IoStatus::Error, 0};
}

WaitResult Poll(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        // A negative timeout would make poll wait forever; as 0 it becomes a check that returns at
        // once.
        int ready = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
        // poll reports POLLERR and POLLHUP unasked, so Ready can also mean that the next call on
        // the socket will fail.
        if (ready > 0) return WaitResult::Ready;
        if (ready == 0) return WaitResult::Timeout;
        // A signal that interrupts the wait says nothing about the socket, so poll is called
        // again.
        if (errno != EINTR) return WaitResult::Error;
    }
}

}  // namespace

std::optional<Ipv4Address> ResolveIpv4(std::string_view host)
{
    if (auto dotted = ParseIpv4(host)) return dotted;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The std::string copy supplies the terminating zero that a string_view need not have.
    if (::getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0 || !found) {
        return std::nullopt;
    }
    // AF_INET in the hints makes the results sockaddr_in; the first one is taken, and its address
    // is copied out before the list is freed.
    const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    Ipv4Address address{ntohl(sa->sin_addr.s_addr)};
    ::freeaddrinfo(found);
    return address;
}

// BSD sockets need no start-up, so the version is ignored and the call cannot fail.
bool StartSocketLibrary(uint8_t, uint8_t)
{
    return true;
}
void StopSocketLibrary() {}
int LastSocketError()
{
    return errno;
}

Socket Socket::OpenTcp()
{
    return OpenSocket(SOCK_STREAM, IPPROTO_TCP);
}
Socket Socket::OpenUdp()
{
    return OpenSocket(SOCK_DGRAM, IPPROTO_UDP);
}

// Lingering switched on with a time of 0 makes close drop unsent data and reset a TCP connection
// instead of ending it in order.
void Socket::CloseWithReset()
{
    if (!IsOpen()) return;
    linger immediately{};
    immediately.l_onoff = 1;
    immediately.l_linger = 0;
    ::setsockopt(Fd(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&immediately),
                 sizeof immediately);
    Close();
}

void Socket::Close()
{
    if (IsOpen()) ::close(Fd(Release()));
}

// Without a timeout this is a plain blocking connect. With one, the connect is started in
// non-blocking mode, WaitWritable limits the wait, and the socket is put back into blocking mode
// whatever the outcome.
bool Socket::Connect(Ipv4Address address, uint16_t port, std::optional<int> timeoutMs)
{
    sockaddr_in sa = ToSockaddr(address, port);
    const auto* target = reinterpret_cast<const sockaddr*>(&sa);
    if (!timeoutMs) return ::connect(Fd(handle_), target, sizeof sa) == 0;

    if (!SetNonBlocking(true)) return false;
    bool connected = ::connect(Fd(handle_), target, sizeof sa) == 0;
    if (!connected && errno == EINPROGRESS && WaitWritable(*timeoutMs) == WaitResult::Ready) {
        // Writable only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
        // otherwise a code such as ECONNREFUSED.
        int error = 0;
        socklen_t length = sizeof error;
        connected =
            ::getsockopt(Fd(handle_), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        // Puts the result where LastSocketError looks. If error is still 0, getsockopt itself
        // failed and errno already has the reason.
        if (!connected) errno = error != 0 ? error : errno;
    } else if (!connected && errno == EINPROGRESS) {
        errno = ETIMEDOUT;
    }
    // The fcntl calls in SetNonBlocking may overwrite errno, so the connect's own error is kept
    // across them.
    int savedError = errno;
    bool blocking = SetNonBlocking(false);
    errno = savedError;
    return connected && blocking;
}

bool Socket::Bind(Ipv4Address address, uint16_t port)
{
    sockaddr_in sa = ToSockaddr(address, port);
    return ::bind(Fd(handle_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool Socket::Listen(int backlog)
{
    return ::listen(Fd(handle_), backlog) == 0;
}

Socket Socket::Accept()
{
    int fd = ::accept4(Fd(handle_), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? Socket() : Socket(static_cast<Native>(fd));
}

// After a Bind to port 0 this tells which port the system picked.
std::optional<uint16_t> Socket::LocalPort() const
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(Fd(handle_), reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        return std::nullopt;
    }
    return ntohs(sa.sin_port);
}

IoResult Socket::Send(const void* data, size_t size)
{
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE and by default
    // end the process; with it the call fails with EPIPE. The count can be smaller than size.
    return FromCount(::send(Fd(handle_), data, size, MSG_NOSIGNAL));
}

IoResult Socket::Receive(void* buffer, size_t capacity)
{
    return FromCount(::recv(Fd(handle_), buffer, capacity, 0));
}

IoResult Socket::SendTo(const void* data, size_t size, Ipv4Address address, uint16_t port)
{
    sockaddr_in sa = ToSockaddr(address, port);
    return FromCount(::sendto(Fd(handle_), data, size, MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

IoResult Socket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Address* fromAddress,
                             uint16_t* fromPort)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    IoResult result = FromCount(
        ::recvfrom(Fd(handle_), buffer, capacity, 0, reinterpret_cast<sockaddr*>(&sa), &length));
    // The sender is written only after a successful receive; on WouldBlock or Error the caller's
    // variables keep their old values. Either pointer may be null.
    if (result.status == IoStatus::Ok) {
        if (fromAddress) *fromAddress = Ipv4Address{ntohl(sa.sin_addr.s_addr)};
        if (fromPort) *fromPort = ntohs(sa.sin_port);
    }
    return result;
}

WaitResult Socket::WaitReadable(int timeoutMs)
{
    return Poll(Fd(handle_), POLLIN, timeoutMs);
}
WaitResult Socket::WaitWritable(int timeoutMs)
{
    return Poll(Fd(handle_), POLLOUT, timeoutMs);
}

bool Socket::SetNonBlocking(bool nonBlocking)
{
    // The flags are read first so that only O_NONBLOCK changes and the other status flags survive.
    int flags = ::fcntl(Fd(handle_), F_GETFL, 0);
    if (flags < 0) return false;
    flags = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(Fd(handle_), F_SETFL, flags) == 0;
}

bool Socket::SetReuseAddress(bool reuse)
{
    int value = reuse ? 1 : 0;
    return ::setsockopt(Fd(handle_), SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
}

bool Socket::SetReceiveBufferSize(int bytes)
{
    return ::setsockopt(Fd(handle_), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

// Linux doubles the size it is given for its own bookkeeping, so a buffer set to 65536 can read
// back as 131072.
std::optional<int> Socket::ReceiveBufferSize() const
{
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (::getsockopt(Fd(handle_), SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0) {
        return std::nullopt;
    }
    return bytes;
}

// Ends only the sending direction; data from the peer can still be received.
bool Socket::ShutdownSend()
{
    return ::shutdown(Fd(handle_), SHUT_WR) == 0;
}

}  // namespace satlyx::net
