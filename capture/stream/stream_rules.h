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
    Take,       // this session's stream
    NewSender,  // the stream starts anew here: another sender, or a new count
    Hold,       // may be the start of this session's stream: kept until a run decides
    Ignore,     // not this session's stream
};

// Which datagrams arriving on a stream's UDP port belong to the session: only those from the
// receiver's address, and from it only one sender port at a time. Receivers differ: each
// session from a new port or always from one, its count from 0 or carried on from the last
// session, and one slow to notice a closed connection goes on sending the last session's stream
// for a while, between the new one's datagrams. So:
// - the previous session's stream is its sender's count going on from where it stopped; while
//   another sender or count is this session's, those datagrams are left out;
// - a count from 0, or one that carries on the previous count from another port, is this
//   session's at once;
// - anything else (a far count from a port not known, or the previous sender going on with its
//   count, which is this session's stream for a receiver with one port and one count) is held
//   until a run in order makes it the sender, and then nothing held is lost. Such a guess gives
//   way at once to a sender that shows a new count.
// - once a sender is taken, another port of the receiver takes over only after a run in order.
class DatagramSenderFilter {
   public:
    // In-order datagrams from another port of the receiver that make it the sender, and of the
    // previous sender going on with its count that make it this session's.
    static constexpr uint32_t kNewSenderRun = 8;
    // In-order datagrams of a count far from 0 from a port not known that make it the sender.
    static constexpr uint32_t kFarCountRun = 32;

    DatagramSenderFilter(uint32_t receiverAddress, std::optional<EndedStream> previous);
    SenderVerdict Judge(DatagramSender from, uint32_t sequence);
    // The sender taken last, none before the first datagram.
    std::optional<DatagramSender> Sender() const { return sender_; }

   private:
    // The number goes on from where the previous session's count stopped.
    bool ContinuesPrevious(uint32_t sequence) const;
    bool FromPreviousSession(DatagramSender from, uint32_t sequence) const;
    // A count that can only be a session's new one: from 0, or the previous count carried on
    // to another port.
    bool StartsNewCount(DatagramSender from, uint32_t sequence) const;
    SenderVerdict TakeSender(DatagramSender from, uint32_t sequence, bool guessed,
                             SenderVerdict verdict);
    // Counts a run of in-order datagrams from one port that is not the sender; returns its length.
    uint32_t CountCandidate(DatagramSender from, uint32_t sequence);

    uint32_t receiverAddress_;
    std::optional<EndedStream> previous_;
    std::optional<DatagramSender> sender_;
    uint32_t senderNext_ = 0;
    // The sender was chosen by a run alone, with no sign of a new session.
    bool guessed_ = false;
    uint32_t guessedFrom_ = 0;
    // Where the previous session's stream has got to.
    uint32_t tailNext_ = 0;
    DatagramSender candidate_;
    uint32_t candidateRun_ = 0;
    uint32_t candidateNext_ = 0;
};

}  // namespace satlyx::capture
