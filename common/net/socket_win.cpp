// Winsock implementation of the socket layer.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <string>

#include "common/net/socket.h"

namespace satlyx::net {

namespace {

SOCKET Sock(Socket::Native handle)
{
    return static_cast<SOCKET>(handle);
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
    // SOCKET is an unsigned type, so a failure has to be compared with INVALID_SOCKET; a test for
    // a negative value would never hit.
    SOCKET s = ::socket(AF_INET, type, protocol);
    return s == INVALID_SOCKET ? Socket() : Socket(static_cast<Socket::Native>(s));
}

// Winsock takes lengths as int, and a larger size_t could turn negative in the cast. Sizes above
// INT_MAX are cut to 2147483647, so a stream send then reports fewer bytes than it was asked for.
int ClampLength(size_t size)
{
    return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

// Winsock keeps its error apart from errno, so WSAGetLastError is asked, and before another socket
// call can replace the value. A count of 0 is Ok, as when a TCP peer has finished sending.
IoResult FromCount(int count)
{
    if (count != SOCKET_ERROR) return {IoStatus::Ok, static_cast<size_t>(count)};
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return {IoStatus::WouldBlock, 0};
    return {IoStatus::Error, 0};
}

// Waits for one socket in one direction. Only the set for that direction is passed, and the
// exception set joins it for writing, so a failed connect ends the wait early.
WaitResult Select(SOCKET s, bool forWrite, int timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(s, &errors);
    if (timeoutMs < 0) timeoutMs = 0;
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500 * 1000 = 500000
    // us. Negative values were raised to 0 before, which makes select return at once.
    timeval timeout{timeoutMs / 1000, timeoutMs % 1000 * 1000};
    // A failed non-blocking connect shows up in the exception set, not the write set.
    int ready = ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr,
                         forWrite ? &errors : nullptr, &timeout);
    if (ready == SOCKET_ERROR) return WaitResult::Error;
    if (ready == 0) return WaitResult::Timeout;
    // select leaves only the sockets that fired in the sets, so finding the socket here means that
    // the exception ended the wait.
    if (forWrite && FD_ISSET(s, &errors)) return WaitResult::Error;
    return WaitResult::Ready;
}

}  // namespace

std::optional<Ipv4Address> ResolveIpv4(std::string_view host)
{
    if (auto dotted = ParseIpv4(host)) return dotted;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The name is copied because getaddrinfo needs a terminating zero, which a string_view does
    // not promise.
    if (::getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0 || !found) {
        return std::nullopt;
    }
    const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The address is copied by value, in host order, before the list it comes from is freed.
    Ipv4Address address{ntohl(sa->sin_addr.s_addr)};
    ::freeaddrinfo(found);
    return address;
}

// Has to succeed before the other socket calls, name lookup included, as Winsock refuses them
// until then. WSAStartup returns its error code directly instead of leaving it for
// WSAGetLastError.
bool StartSocketLibrary(uint8_t major, uint8_t minor)
{
    WSADATA data;
    return ::WSAStartup(MAKEWORD(major, minor), &data) == 0;
}

// Winsock counts its starts, so each successful StartSocketLibrary needs one call of this.
void StopSocketLibrary()
{
    ::WSACleanup();
}
int LastSocketError()
{
    return ::WSAGetLastError();
}

Socket Socket::OpenTcp()
{
    return OpenSocket(SOCK_STREAM, IPPROTO_TCP);
}
Socket Socket::OpenUdp()
{
    return OpenSocket(SOCK_DGRAM, IPPROTO_UDP);
}

// Zero linger time turns the close of a TCP connection into a reset; unsent data is discarded. The
// option must be set before Close, which gives the handle away.
void Socket::CloseWithReset()
{
    if (!IsOpen()) return;
    linger immediately{};
    immediately.l_onoff = 1;
    immediately.l_linger = 0;
    ::setsockopt(Sock(handle_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&immediately),
                 sizeof immediately);
    Close();
}

void Socket::Close()
{
    // A SOCKET is not a C runtime file descriptor, so it takes closesocket rather than close.
    if (IsOpen()) ::closesocket(Sock(Release()));
}

// With a timeout the socket is non-blocking only for the length of this call. Without one, connect
// blocks for as long as the system tries.
bool Socket::Connect(Ipv4Address address, uint16_t port, std::optional<int> timeoutMs)
{
    sockaddr_in sa = ToSockaddr(address, port);
    const auto* target = reinterpret_cast<const sockaddr*>(&sa);
    if (!timeoutMs) return ::connect(Sock(handle_), target, sizeof sa) == 0;

    if (!SetNonBlocking(true)) return false;
    bool connected = ::connect(Sock(handle_), target, sizeof sa) == 0;
    // Winsock reports a connect under way as WSAEWOULDBLOCK, where POSIX uses EINPROGRESS.
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        // Select reports a failed connect as Error through the exception set, so Ready is enough
        // to count as connected and SO_ERROR need not be read.
        connected = WaitWritable(*timeoutMs) == WaitResult::Ready;
        if (!connected) ::WSASetLastError(WSAETIMEDOUT);
    }
    // Switching back to blocking mode is a socket call of its own and may replace the last error,
    // so that is saved and put back for LastSocketError.
    int savedError = ::WSAGetLastError();
    bool blocking = SetNonBlocking(false);
    ::WSASetLastError(savedError);
    return connected && blocking;
}

bool Socket::Bind(Ipv4Address address, uint16_t port)
{
    sockaddr_in sa = ToSockaddr(address, port);
    return ::bind(Sock(handle_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool Socket::Listen(int backlog)
{
    return ::listen(Sock(handle_), backlog) == 0;
}

Socket Socket::Accept()
{
    SOCKET s = ::accept(Sock(handle_), nullptr, nullptr);
    return s == INVALID_SOCKET ? Socket() : Socket(static_cast<Native>(s));
}

// Useful after a Bind to port 0, where the system chooses the port.
std::optional<uint16_t> Socket::LocalPort() const
{
    sockaddr_in sa{};
    int length = sizeof sa;
    if (::getsockname(Sock(handle_), reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        return std::nullopt;
    }
    return ntohs(sa.sin_port);
}

IoResult Socket::Send(const void* data, size_t size)
{
    return FromCount(::send(Sock(handle_), static_cast<const char*>(data), ClampLength(size), 0));
}

IoResult Socket::Receive(void* buffer, size_t capacity)
{
    return FromCount(::recv(Sock(handle_), static_cast<char*>(buffer), ClampLength(capacity), 0));
}

IoResult Socket::SendTo(const void* data, size_t size, Ipv4Address address, uint16_t port)
{
    sockaddr_in sa = ToSockaddr(address, port);
    return FromCount(::sendto(Sock(handle_), static_cast<const char*>(data), ClampLength(size), 0,
                              reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

// A datagram larger than the buffer makes Winsock's recvfrom fail with WSAEMSGSIZE, which comes
// out as Error; the POSIX call cuts the datagram short and succeeds.
IoResult Socket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Address* fromAddress,
                             uint16_t* fromPort)
{
    sockaddr_in sa{};
    int length = sizeof sa;
    IoResult result =
        FromCount(::recvfrom(Sock(handle_), static_cast<char*>(buffer), ClampLength(capacity), 0,
                             reinterpret_cast<sockaddr*>(&sa), &length));
    // On WouldBlock or Error the sender variables stay untouched; callers that do not need the
    // sender pass null.
    if (result.status == IoStatus::Ok) {
        if (fromAddress) *fromAddress = Ipv4Address{ntohl(sa.sin_addr.s_addr)};
        if (fromPort) *fromPort = ntohs(sa.sin_port);
    }
    return result;
}

WaitResult Socket::WaitReadable(int timeoutMs)
{
    return Select(Sock(handle_), false, timeoutMs);
}
WaitResult Socket::WaitWritable(int timeoutMs)
{
    return Select(Sock(handle_), true, timeoutMs);
}

// FIONBIO sets the mode outright, so there are no other flags to read and preserve first.
bool Socket::SetNonBlocking(bool nonBlocking)
{
    u_long mode = nonBlocking ? 1 : 0;
    return ::ioctlsocket(Sock(handle_), FIONBIO, &mode) == 0;
}

bool Socket::SetReuseAddress(bool reuse)
{
    // The option is read as a four-byte BOOL, so a one-byte bool must not be passed in its place.
    BOOL value = reuse ? TRUE : FALSE;
    return ::setsockopt(Sock(handle_), SOL_SOCKET, SO_REUSEADDR,
                        reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool Socket::SetReceiveBufferSize(int bytes)
{
    return ::setsockopt(Sock(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                        sizeof bytes) == 0;
}

std::optional<int> Socket::ReceiveBufferSize() const
{
    int bytes = 0;
    int length = sizeof bytes;
    if (::getsockopt(Sock(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&bytes),
                     &length) != 0) {
        return std::nullopt;
    }
    return bytes;
}

// The peer sees the end of the stream, while this side can go on receiving.
bool Socket::ShutdownSend()
{
    return ::shutdown(Sock(handle_), SD_SEND) == 0;
}

}  // namespace satlyx::net
