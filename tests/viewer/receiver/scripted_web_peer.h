#pragma once
// A scripted stand-in for the receiver's web interface on 127.0.0.1: one connection per scripted
// reply, each request recorded byte for byte. Every wait is bounded, so a test that never
// connects still ends.

#include <string>
#include <thread>
#include <vector>

#include "common/net/socket.h"

namespace satlyx::viewer::testing {

struct PeerReply {
    std::string bytes;
    int delayMs = 0;     // before the first reply byte
    int holdOpenMs = 0;  // after the reply, before closing
    bool sendInOnePiece = true;
};

class ScriptedWebPeer {
   public:
    explicit ScriptedWebPeer(std::vector<PeerReply> replies);
    ~ScriptedWebPeer();
    ScriptedWebPeer(const ScriptedWebPeer&) = delete;
    ScriptedWebPeer& operator=(const ScriptedWebPeer&) = delete;

    uint16_t Port() const { return port_; }
    // Waits until every scripted connection was served (or timed out) and returns the requests.
    const std::vector<std::string>& Requests();

    // A loopback port nobody listens on.
    static uint16_t ClosedPort();

   private:
    void Serve(std::vector<PeerReply> replies);

    net::Socket listener_;
    uint16_t port_ = 0;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace satlyx::viewer::testing
