#include "capture/stream/stream_rules.h"

#include <cstdio>

#include "common/bytes/byte_order.h"

namespace satlyx::capture {

std::string StreamRequest(int32_t pid, uint16_t udpPort)
{
    char line[64];
    if (udpPort != 0) {
        std::snprintf(line, sizeof line, "GET /%x,%d HTTP/1.0\r\n\r\n", static_cast<unsigned>(pid),
                      static_cast<int>(udpPort));
    } else {
        std::snprintf(line, sizeof line, "GET /%x HTTP/1.0\r\n\r\n", static_cast<unsigned>(pid));
    }
    return line;
}

std::optional<Datagram> SplitDatagram(const uint8_t* data, size_t length)
{
    if (length < 4) {
        return std::nullopt;
    }
    return Datagram{length - 4, GetUInt32BE(data + length - 4)};
}

uint32_t OutputQueueCapacity(bool videoWanted, bool audioWanted)
{
    if (videoWanted && audioWanted) return 4718592;
    if (videoWanted) return 4194304;
    if (audioWanted) return 524288;
    return 0;
}

HandOver ChooseHandOver(bool videoOpen, bool audioOpen, bool programStreamPinConnected)
{
    if (videoOpen && audioOpen) {
        return programStreamPinConnected ? HandOver::Multiplex : HandOver::Nothing;
    }
    if (videoOpen) return HandOver::VideoElementary;
    if (audioOpen) return HandOver::AudioElementary;
    return HandOver::Nothing;
}

DatagramOrder SequenceTracker::Receive(uint32_t sequence)
{
    const uint32_t ahead = sequence - expected_;
    const uint32_t behind = expected_ - sequence;
    DatagramOrder order = DatagramOrder::Restart;
    if (!started_ || ahead == 0) {
        order = DatagramOrder::Next;
    } else if (ahead <= kMaxLoss) {
        order = DatagramOrder::AfterLoss;
    } else if (behind <= kMaxLoss) {
        lateRun_ = lateRun_ > 0 && sequence == lateNext_ ? lateRun_ + 1 : 1;
        lateNext_ = sequence + 1;
        if (lateRun_ < kRestartRun) return DatagramOrder::Late;
    }
    lateRun_ = 0;
    started_ = true;
    expected_ = sequence + 1;
    return order;
}

DatagramSenderFilter::DatagramSenderFilter(uint32_t receiverAddress,
                                           std::optional<EndedStream> previous)
    : receiverAddress_(receiverAddress), previous_(previous)
{
}

bool DatagramSenderFilter::FromPreviousSession(DatagramSender from, uint32_t sequence) const
{
    if (!previous_ || from != previous_->sender) return false;
    // A receiver that sends every session from one port starts the new count away from where
    // the old one stopped; only numbers that continue the old count are the old session's.
    const uint32_t ahead = sequence - previous_->nextSequence;
    const uint32_t behind = previous_->nextSequence - sequence;
    return ahead <= SequenceTracker::kMaxLoss || behind <= kStaleBehind;
}

SenderVerdict DatagramSenderFilter::Judge(DatagramSender from, uint32_t sequence)
{
    if (from.address != receiverAddress_) return SenderVerdict::Ignore;
    if (sender_ && from == *sender_) {
        candidateRun_ = 0;
        return SenderVerdict::Take;
    }
    if (FromPreviousSession(from, sequence)) return SenderVerdict::Ignore;
    if (!sender_) {
        if (sequence > SequenceTracker::kMaxLoss && CountCandidate(from, sequence) < kFarCountRun)
            return SenderVerdict::Ignore;
        sender_ = from;
        candidateRun_ = 0;
        return SenderVerdict::Take;
    }
    if (CountCandidate(from, sequence) < kNewSenderRun) return SenderVerdict::Ignore;
    sender_ = from;
    candidateRun_ = 0;
    return SenderVerdict::NewSender;
}

uint32_t DatagramSenderFilter::CountCandidate(DatagramSender from, uint32_t sequence)
{
    candidateRun_ = candidateRun_ > 0 && from == candidate_ && sequence == candidateNext_
                        ? candidateRun_ + 1
                        : 1;
    candidate_ = from;
    candidateNext_ = sequence + 1;
    return candidateRun_;
}

}  // namespace satlyx::capture
