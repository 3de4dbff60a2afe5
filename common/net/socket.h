#pragma once
// A thin portable socket layer: BSD sockets on POSIX, Winsock on Windows. Every socket is owned
// by one Socket object and closed when it goes; results are plain values, never exceptions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace satlyx::net {

// An IPv4 address in host byte order (127.0.0.1 is 0x7F000001).
struct Ipv4Address {
    uint32_t value = 0;
    friend bool operator==(Ipv4Address, Ipv4Address) = default;
};

inline constexpr Ipv4Address kLoopback{0x7F000001u};
inline constexpr Ipv4Address kAnyAddress{0};

// Strict dotted-decimal "a.b.c.d" (each part 0..255); never a name lookup.
std::optional<Ipv4Address> ParseIpv4(std::string_view text);
std::string FormatIpv4(Ipv4Address address);
// A dotted address, or the first IPv4 address the platform's resolver gives for a host name.
std::optional<Ipv4Address> ResolveIpv4(std::string_view host);

// Starts the platform's socket library with the requested version (Winsock's WSAStartup; nothing
// to do elsewhere). Every successful start needs one StopSocketLibrary.
bool StartSocketLibrary(uint8_t major = 2, uint8_t minor = 2);
void StopSocketLibrary();

// The error code of the calling thread's last failed socket call (errno or WSAGetLastError).
int LastSocketError();

enum class IoStatus {
    Ok,          // bytes transferred; a Receive with 0 bytes means the peer closed
    WouldBlock,  // non-blocking socket, nothing to do right now
    Error,
};

struct IoResult {
    IoStatus status = IoStatus::Error;
    size_t bytes = 0;
};

enum class WaitResult { Ready, Timeout, Error };

class Socket {
   public:
    using Native = std::uintptr_t;
    static constexpr Native kInvalid = ~Native{0};

    Socket() = default;
    explicit Socket(Native handle) : handle_(handle) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : handle_(other.Release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A new IPv4 TCP or UDP socket; IsOpen() is false when the platform refused.
    static Socket OpenTcp();
    static Socket OpenUdp();

    bool IsOpen() const { return handle_ != kInvalid; }
    Native NativeHandle() const { return handle_; }
    Native Release();
    void Close();
    // Closes a connection with a reset instead of the orderly end (as a peer that crashed).
    void CloseWithReset();

    // Blocking connect. Without a timeout the system's own connect time-out applies; with one,
    // the attempt is abandoned after that many milliseconds. The socket stays blocking.
    bool Connect(Ipv4Address address, uint16_t port, std::optional<int> timeoutMs = std::nullopt);
    bool Bind(Ipv4Address address, uint16_t port);
    bool Listen(int backlog = 8);
    // Waits for one connection; returns a closed Socket on failure.
    Socket Accept();
    std::optional<uint16_t> LocalPort() const;

    // One send call: may transfer fewer bytes than asked.
    IoResult Send(const void* data, size_t size);
    // Repeats send until everything went or an error occurred.
    bool SendAll(const void* data, size_t size);
    IoResult Receive(void* buffer, size_t capacity);
    IoResult SendTo(const void* data, size_t size, Ipv4Address address, uint16_t port);
    IoResult ReceiveFrom(void* buffer, size_t capacity, Ipv4Address* fromAddress = nullptr,
                         uint16_t* fromPort = nullptr);

    // Waits until a Receive would not block (data, end of stream or an error) or timeoutMs passes.
    WaitResult WaitReadable(int timeoutMs);
    bool SetNonBlocking(bool nonBlocking);
    bool SetReuseAddress(bool reuse);
    // SO_RCVBUF; the platform may round or double what it is given.
    bool SetReceiveBufferSize(int bytes);
    std::optional<int> ReceiveBufferSize() const;
    // Shuts down the sending direction, so the peer sees the end of the stream.
    bool ShutdownSend();

   private:
    WaitResult WaitWritable(int timeoutMs);

    Native handle_ = kInvalid;
};

}  // namespace satlyx::net
