#include "scripted_web_peer.h"

#include <chrono>
#include <cstdlib>

namespace satlyx::viewer::testing {

namespace {

constexpr int kPeerWaitMs = 5000;

// A request is complete at its empty line plus the Content-Length bytes of its body.
bool IsComplete(const std::string& request)
{
    size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t length = 0;
    size_t header = request.find("Content-Length: ");
    if (header != std::string::npos && header < end) {
        length = std::strtoul(request.c_str() + header + 16, nullptr, 10);
    }
    return request.size() >= end + 4 + length;
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

ScriptedWebPeer::ScriptedWebPeer(std::vector<PeerReply> replies) : listener_(net::Socket::OpenTcp())
{
    listener_.SetReuseAddress(true);
    listener_.Bind(net::kLoopback, 0);
    listener_.Listen();
    port_ = listener_.LocalPort().value_or(0);
    thread_ = std::thread(&ScriptedWebPeer::Serve, this, std::move(replies));
}

ScriptedWebPeer::~ScriptedWebPeer()
{
    if (thread_.joinable()) thread_.join();
}

const std::vector<std::string>& ScriptedWebPeer::Requests()
{
    if (thread_.joinable()) thread_.join();
    return requests_;
}

uint16_t ScriptedWebPeer::ClosedPort()
{
    net::Socket probe = net::Socket::OpenTcp();
    probe.Bind(net::kLoopback, 0);
    return probe.LocalPort().value_or(1);
}

void ScriptedWebPeer::Serve(std::vector<PeerReply> replies)
{
    for (const PeerReply& reply : replies) {
        if (listener_.WaitReadable(kPeerWaitMs) != net::WaitResult::Ready) return;
        net::Socket connection = listener_.Accept();
        std::string request;
        char buffer[4096];
        while (!IsComplete(request) &&
               connection.WaitReadable(kPeerWaitMs) == net::WaitResult::Ready) {
            net::IoResult got = connection.Receive(buffer, sizeof buffer);
            if (got.status != net::IoStatus::Ok || got.bytes == 0) break;
            request.append(buffer, got.bytes);
        }
        requests_.push_back(request);
        if (reply.delayMs > 0) Sleep(reply.delayMs);
        if (reply.sendInOnePiece) {
            connection.SendAll(reply.bytes.data(), reply.bytes.size());
        } else {
            for (char c : reply.bytes) {
                connection.SendAll(&c, 1);
                Sleep(1);
            }
        }
        if (reply.holdOpenMs > 0) Sleep(reply.holdOpenMs);
    }
}

}  // namespace satlyx::viewer::testing
