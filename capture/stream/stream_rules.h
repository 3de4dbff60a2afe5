#pragma once
// The fixed rules of stream reception as plain functions: the stream request, the UDP datagram
// trailer, the size of the output queue and what the stream thread hands over each round.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace satlyx::capture {

inline constexpr uint16_t kVideoUdpPort = 30000;
inline constexpr uint16_t kAudioUdpPort = 30001;
inline constexpr uint16_t kStreamPort = 31338;

// "GET /<pid in lower-case hex> HTTP/1.0\r\n\r\n", with ",<udpPort>" after the PID in UDP mode
// (udpPort != 0).
std::string StreamRequest(int32_t pid, uint16_t udpPort);

// A datagram is the PES bytes followed by a big-endian 32-bit sequence number.
struct Datagram {
    size_t payloadLength;
    uint32_t sequence;
};
// None for a datagram shorter than its trailer: it carries neither data nor a number.
std::optional<Datagram> SplitDatagram(const uint8_t* data, size_t length);

// Output queue capacity for the wanted streams; 0 when neither is wanted (no queue).
uint32_t OutputQueueCapacity(bool videoWanted, bool audioWanted);

enum class HandOver { Nothing, Multiplex, VideoElementary, AudioElementary };
// What the stream thread moves to the output queue once both streams have started.
HandOver ChooseHandOver(bool videoOpen, bool audioOpen, bool programStreamPinConnected);

// What a datagram's sequence number says about the datagrams before it.
enum class DatagramOrder {
    Next,       // the one expected (or the first of the session)
    AfterLoss,  // a few datagrams before it never came: their bytes are lost
    Late,       // older than one already taken (reordered or repeated): its place is gone
    Restart,    // far from the expected number: the sender started anew
};

// Sequence numbers of one stream's datagrams. A loss moves the expected number past it; a late
// datagram leaves it where it is.
class SequenceTracker {
   public:
    // A jump of more than this many numbers either way is no loss but a new start.
    static constexpr uint32_t kMaxLoss = 4096;

    DatagramOrder Receive(uint32_t sequence);
    uint32_t Expected() const { return expected_; }

   private:
    bool started_ = false;
    uint32_t expected_ = 0;
};

}  // namespace satlyx::capture
