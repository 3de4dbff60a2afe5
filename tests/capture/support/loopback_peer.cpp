/*
 * Runs a test's handler against real loopback connections. One thread polls the listener and gives
 * each accepted socket to a new worker thread, which owns it while the handler runs. The
 * destructor stops the polling first and then waits for the workers, so a handler that never
 * returns blocks it.
 */
#include "tests/capture/support/loopback_peer.h"

namespace satlyx::capture::testing {

LoopbackPeer::LoopbackPeer(Handler handler) : handler_(std::move(handler))
{
    net::StartSocketLibrary();
    listener_ = net::Socket::OpenTcp();
    listener_.SetReuseAddress(true);
    // Port 0 lets the system choose, so the real number can be read only after the bind.
    listener_.Bind(net::kLoopback, 0);
    listener_.Listen(16);
    port_ = listener_.LocalPort().value_or(0);
    // Started last, because the loop uses the listener at once.
    acceptThread_ = std::thread(&LoopbackPeer::AcceptLoop, this);
}

LoopbackPeer::~LoopbackPeer()
{
    stop_ = true;
    // Once the accept thread has ended, no worker can be added while the list is being joined.
    acceptThread_.join();
    std::lock_guard guard(workersLock_);
    for (auto& worker : workers_) {
        worker.join();
    }
    listener_.Close();
    net::StopSocketLibrary();
}

void LoopbackPeer::AcceptLoop()
{
    while (!stop_) {
        // The short wait bounds how long a stop goes unnoticed, to about 20 ms.
        if (listener_.WaitReadable(20) != net::WaitResult::Ready) {
            continue;
        }
        net::Socket connection = listener_.Accept();
        if (!connection.IsOpen()) {
            continue;
        }
        ++connections_;
        std::lock_guard guard(workersLock_);
        workers_.emplace_back(
            [this, socket = std::move(connection)]() mutable { handler_(socket); });
    }
}

std::string LoopbackPeer::ReadRequestHead(net::Socket& connection, int timeoutMs)
{
    std::string head;
    char chunk[1024];
    // Searching all the text so far finds an empty line split across two reads. Chunks are
    // appended whole, so the result may also hold bytes that follow the head.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (connection.WaitReadable(timeoutMs) != net::WaitResult::Ready) break;
        net::IoResult result = connection.Receive(chunk, sizeof chunk);
        if (result.status != net::IoStatus::Ok || result.bytes == 0) break;
        head.append(chunk, result.bytes);
    }
    return head;
}

std::string LoopbackPeer::ReadUntilClosed(net::Socket& connection, int timeoutMs)
{
    std::string data;
    char chunk[1024];
    for (;;) {
        // The timeout starts afresh with each wait, so a peer that keeps sending can hold this
        // longer than timeoutMs.
        if (connection.WaitReadable(timeoutMs) != net::WaitResult::Ready) break;
        net::IoResult result = connection.Receive(chunk, sizeof chunk);
        if (result.status != net::IoStatus::Ok || result.bytes == 0) break;
        data.append(chunk, result.bytes);
    }
    return data;
}

uint16_t UnusedLoopbackPort()
{
    net::Socket socket = net::Socket::OpenTcp();
    socket.Bind(net::kLoopback, 0);
    return socket.LocalPort().value_or(1);
}

}  // namespace satlyx::capture::testing
