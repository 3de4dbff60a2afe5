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
// datagram leaves it where it is, unless a run of them follow one another in order: then the
// sender counts anew from there (it restarted its counter, or one stray datagram numbered far
// ahead had moved the expected number).
class SequenceTracker {
   public:
    // A jump of more than this many numbers either way is no loss but a new start.
    static constexpr uint32_t kMaxLoss = 4096;
    // Consecutive late datagrams, each one higher than the one before, that restart the count.
    static constexpr uint32_t kRestartRun = 8;

    DatagramOrder Receive(uint32_t sequence);
    uint32_t Expected() const { return expected_; }
    // After a Late: how many late datagrams in order it ends, itself included.
    uint32_t LateRun() const { return lateRun_; }

   private:
    bool started_ = false;
    uint32_t expected_ = 0;
    uint32_t lateRun_ = 0;
    uint32_t lateNext_ = 0;
};

// Where a datagram came from.
struct DatagramSender {
    uint32_t address = 0;  // IPv4, as net::Ipv4Address holds it
    uint16_t port = 0;
    friend bool operator==(const DatagramSender&, const DatagramSender&) = default;
};

// How the previous session's stream on the same local port ended: its sender and the number
// that sender would have sent next.
struct EndedStream {
    DatagramSender sender;
    uint32_t nextSequence = 0;
};

enum class SenderVerdict {
    Take,       // from this session's sender
    NewSender,  // the sender now sends from another port: the stream starts anew here
    Ignore,     // not this session's stream
};

// Which datagrams arriving on a stream's UDP port belong to the session: only those from the
// receiver's address, and from it only one sender port at a time. A datagram that continues the
// previous session's count from that session's sender is left out, so a switch never carries
// the old channel's last datagrams into the new one. The receiver counts each session from 0:
// the first sender whose count is near 0 is taken at once, one whose count is already far on
// (most likely an older session's tail) only after a longer run in order. Another port of the
// receiver takes over only after a run of in-order datagrams while the current sender is
// silent (the receiver opened a new socket).
class DatagramSenderFilter {
   public:
    // In-order datagrams from another port of the receiver that make it the sender.
    static constexpr uint32_t kNewSenderRun = 8;
    // In-order datagrams of a count far from 0 that make their port the first sender.
    static constexpr uint32_t kFarCountRun = 32;
    // How far behind the previous session's next number a datagram still counts as its own
    // (reordered on the way).
    static constexpr uint32_t kStaleBehind = 16;

    DatagramSenderFilter(uint32_t receiverAddress, std::optional<EndedStream> previous);
    SenderVerdict Judge(DatagramSender from, uint32_t sequence);
    // The sender taken last, none before the first datagram.
    std::optional<DatagramSender> Sender() const { return sender_; }

   private:
    bool FromPreviousSession(DatagramSender from, uint32_t sequence) const;
    // Counts a run of in-order datagrams from one port that is not the sender; returns its length.
    uint32_t CountCandidate(DatagramSender from, uint32_t sequence);

    uint32_t receiverAddress_;
    std::optional<EndedStream> previous_;
    std::optional<DatagramSender> sender_;
    DatagramSender candidate_;
    uint32_t candidateRun_ = 0;
    uint32_t candidateNext_ = 0;
};

}  // namespace satlyx::capture
