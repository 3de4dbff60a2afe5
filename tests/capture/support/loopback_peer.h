#pragma once
// A small TCP server on 127.0.0.1 for tests: it accepts connections one after another on an
// ephemeral port and hands each to a handler on its own thread. It stops by itself when it
// goes out of scope.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/net/socket.h"

namespace satlyx::capture::testing {

class LoopbackPeer {
   public:
    using Handler = std::function<void(net::Socket& connection)>;

    explicit LoopbackPeer(Handler handler);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t Port() const { return port_; }
    int Connections() const { return connections_; }

    // Reads an HTTP request head (up to the empty line) from connection; empty on failure.
    static std::string ReadRequestHead(net::Socket& connection, int timeoutMs = 5000);
    // Reads until the peer closes or timeoutMs passes without data.
    static std::string ReadUntilClosed(net::Socket& connection, int timeoutMs = 5000);

   private:
    void AcceptLoop();

    Handler handler_;
    net::Socket listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    std::mutex workersLock_;
    std::vector<std::thread> workers_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
uint16_t UnusedLoopbackPort();

}  // namespace satlyx::capture::testing
