/*
 * Wraps plain IPv4 sockets so that a test can talk to a running service and wait for answers with
 * a time limit. TcpClient connects while it is constructed, so a test looks at Connected() before
 * it sends or reads. UdpReceiver takes a port the system picks, and the test passes Port() on to
 * the sender before calling Receive. Both own their descriptor, close it in the destructor and
 * cannot be copied, since two owners would close it twice.
 */
#pragma once
// A blocking loopback TCP/UDP client for the simulator's service tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace satlyx::sim::testing {

inline sockaddr_in LoopbackAddress(const std::string& address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // Takes dotted IPv4 text; host names are not looked up.
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

class TcpClient {
   public:
    TcpClient(const std::string& address, uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        const auto to = LoopbackAddress(address, port);
        // A refused connection shows only in this flag; nothing is thrown.
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~TcpClient() { Close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool Connected() const { return connected_; }
    void Close()
    {
        if (fd_ >= 0) close(fd_);
        // The -1 makes a second Close, including the destructor's, do nothing; otherwise it could
        // close a newer descriptor with the same number.
        fd_ = -1;
    }
    bool Send(const std::string& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed call instead of a
        // SIGPIPE that ends the test program. A partial send counts as failure too.
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // One chunk as it arrives; empty when the peer closed; nothing on time-out.
    std::optional<std::string> ReadChunk(std::chrono::milliseconds timeout, size_t limit = 65536)
    {
        pollfd p{fd_, POLLIN, 0};
        // A poll error is reported like a time-out.
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        char chunk[65536];
        // Bytes beyond the limit stay in the socket for the next read: with 25 waiting and a limit
        // of 10, 15 remain. A limit of 0 would look like a closed peer; Read never passes one.
        const ssize_t n = recv(fd_, chunk, std::min(limit, sizeof chunk), 0);
        // A failed recv, such as after a reset, also gives the empty string that stands for a
        // closed peer.
        return std::string(chunk, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // Everything until `limit` bytes, the peer closes, or the time is up.
    std::string Read(size_t limit, std::chrono::milliseconds timeout, bool* closed = nullptr)
    {
        std::string data;
        // One deadline covers all chunks: of 500 ms, a chunk after 300 leaves 200 for the rest.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (data.size() < limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            auto chunk = ReadChunk(left, limit - data.size());
            if (!chunk) break;
            if (chunk->empty()) {
                // Set only when the peer closed, never cleared, so the caller must start it at
                // false.
                if (closed) *closed = true;
                break;
            }
            data += *chunk;
        }
        return data;
    }
    std::string LocalAddress() const
    {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        return text;
    }

   private:
    int fd_;
    bool connected_ = false;
};

// A UDP socket bound to a free port of the given loopback address.
class UdpReceiver {
   public:
    explicit UdpReceiver(const std::string& address) : fd_(socket(AF_INET, SOCK_DGRAM, 0))
    {
        // Port 0 lets the system choose a free port, which getsockname then reads back.
        auto a = LoopbackAddress(address, 0);
        bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        // Asks for 4 MiB, so that bursts can wait in the socket between two calls of Receive; the
        // system may grant less.
        int buffer = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~UdpReceiver() { close(fd_); }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    uint16_t Port() const { return port_; }
    // The sender's port of each datagram received so far.
    const std::vector<uint16_t>& SenderPorts() const { return senderPorts_; }
    // Datagrams received until the time is up.
    std::vector<std::string> Receive(std::chrono::milliseconds duration)
    {
        std::vector<std::string> datagrams;
        const auto end = std::chrono::steady_clock::now() + duration;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            // Larger than the biggest UDP payload over IPv4, so no datagram is cut.
            char buffer[65536];
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (n > 0) {
                datagrams.emplace_back(buffer, static_cast<size_t>(n));
                // Ports pile up over all calls while the returned list covers one call, so the two
                // match by index only for the first.
                senderPorts_.push_back(ntohs(from.sin_port));
            }
        }
        return datagrams;
    }

   private:
    int fd_;
    uint16_t port_ = 0;
    std::vector<uint16_t> senderPorts_;
};

}  // namespace satlyx::sim::testing
