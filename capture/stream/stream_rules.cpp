/*
 * Builds stream requests, takes datagrams apart and decides which of them belong to the session
 * and in what order they stand. DatagramSenderFilter judges a datagram first, by its sender and
 * number; SequenceTracker then places the accepted ones in the count. Both keep the next expected
 * number and compare by differences modulo 2^32, so a count may wrap. Their state changes with
 * each call, so datagrams must be passed in the order they arrive.
 */
#include "capture/stream/stream_rules.h"

#include <algorithm>
#include <cstdio>

#include "common/bytes/byte_order.h"

namespace satlyx::capture {

std::string StreamRequest(int32_t pid, uint16_t udpPort)
{
    // The longest request, with eight hex digits and a five-digit port, takes 32 characters and
    // the terminator, so it is not cut off.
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
    // Exactly four bytes give an empty payload, but the number still counts.
    return Datagram{length - 4, GetUInt32BE(data + length - 4)};
}

uint32_t OutputQueueCapacity(bool videoWanted, bool audioWanted)
{
    // The sum of the two single-stream capacities below: 4194304 + 524288.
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
    // One of the two is small when the number is near. With 100 expected, 90 gives a huge ahead
    // and a behind of 10, so it is late, not a loss.
    const uint32_t ahead = sequence - expected_;
    const uint32_t behind = expected_ - sequence;
    DatagramOrder order = DatagramOrder::Restart;
    if (!started_ || ahead == 0) {
        order = DatagramOrder::Next;
    } else if (ahead <= kMaxLoss) {
        order = DatagramOrder::AfterLoss;
    } else if (behind <= kMaxLoss) {
        // With 100 expected, 10 to 16 are Late, and 17 completes the run of eight: it falls
        // through as Restart and 18 is expected next. A gap sets the run back to 1, as this
        // datagram may begin a new one.
        lateRun_ = lateRun_ > 0 && sequence == lateNext_ ? lateRun_ + 1 : 1;
        lateNext_ = sequence + 1;
        if (lateRun_ < kRestartRun) return DatagramOrder::Late;
    }
    lateRun_ = 0;
    started_ = true;
    expected_ = sequence + 1;
    return order;
}

namespace {

// How far a number lies ahead of next on the circle of 32-bit counts.
uint32_t Ahead(uint32_t sequence, uint32_t next)
{
    return sequence - next;
}

// A number within reach of next, either way.
uint32_t Distance(uint32_t sequence, uint32_t next)
{
    return std::min(sequence - next, next - sequence);
}

}  // namespace

DatagramSenderFilter::DatagramSenderFilter(uint32_t receiverAddress,
                                           std::optional<EndedStream> previous)
    : receiverAddress_(receiverAddress),
      previous_(previous),
      tailNext_(previous ? previous->nextSequence : 0)
{
}

bool DatagramSenderFilter::ContinuesPrevious(uint32_t sequence) const
{
    // Looks forward only: if the previous stream stopped before 5000, then 5000 to 9096 continue
    // it and 4999 does not.
    return previous_ && Ahead(sequence, previous_->nextSequence) <= SequenceTracker::kMaxLoss;
}

bool DatagramSenderFilter::FromPreviousSession(DatagramSender from, uint32_t sequence) const
{
    // Until a sender is taken the previous sender's count may be this session's stream too.
    if (!sender_ || !previous_ || from != previous_->sender || !ContinuesPrevious(sequence))
        return false;
    if (from != *sender_) return true;
    // The same port sends this session's new count: each number goes to the count it is
    // nearer to.
    return !guessed_ && Distance(sequence, tailNext_) < Distance(sequence, senderNext_);
}

bool DatagramSenderFilter::StartsNewCount(DatagramSender from, uint32_t sequence) const
{
    if (previous_ && from == previous_->sender) {
        // From the previous sender a low number proves a new count only if the old count could not
        // have reached it. With 100 next in the old count, 105 is ambiguous and must earn its
        // place by a run.
        return !ContinuesPrevious(sequence) && sequence <= SequenceTracker::kMaxLoss;
    }
    return sequence <= SequenceTracker::kMaxLoss || ContinuesPrevious(sequence);
}

SenderVerdict DatagramSenderFilter::Judge(DatagramSender from, uint32_t sequence)
{
    if (from.address != receiverAddress_) return SenderVerdict::Ignore;
    if (FromPreviousSession(from, sequence)) {
        // Moves forward only, so a reordered datagram of the old stream does not pull its position
        // back.
        if (Ahead(sequence, tailNext_) <= SequenceTracker::kMaxLoss) tailNext_ = sequence + 1;
        return SenderVerdict::Ignore;
    }
    if (sender_ && from == *sender_) {
        const bool goesOn = Ahead(sequence, senderNext_) <= SequenceTracker::kMaxLoss;
        if (guessed_ && !goesOn && StartsNewCount(from, sequence)) {
            // What the guess took was the previous session's stream; this is the new count.
            tailNext_ = senderNext_;
            return TakeSender(from, sequence, false, SenderVerdict::NewSender);
        }
        if (guessed_ && Ahead(sequence, guessedFrom_) > SequenceTracker::kMaxLoss) {
            guessed_ = false;  // longer than any old stream goes on
        }
        // A datagram accepted from the current sender ends a rival's run, so a rival needs its
        // whole run without one in between.
        candidateRun_ = 0;
        // The number is taken even when it does not go on, but senderNext_ then stays put; placing
        // it is left to SequenceTracker.
        if (goesOn) senderNext_ = sequence + 1;
        return SenderVerdict::Take;
    }
    if (StartsNewCount(from, sequence)) {
        if (!sender_) return TakeSender(from, sequence, false, SenderVerdict::Take);
        if (guessed_) {
            // If the guess had taken the previous sender, its old stream has meanwhile advanced to
            // senderNext_, and its leftovers must be recognised from there.
            if (previous_ && *sender_ == previous_->sender) tailNext_ = senderNext_;
            return TakeSender(from, sequence, false, SenderVerdict::NewSender);
        }
    }
    const uint32_t run = CountCandidate(from, sequence);
    if (!sender_) {
        const bool previousSender = previous_ && from == previous_->sender;
        // The previous sender needs 8 datagrams in order, an unknown port 32. Those before the
        // last are Hold, and the caller keeps their payloads to put them in front once the run is
        // taken.
        if (run < (previousSender ? kNewSenderRun : kFarCountRun)) return SenderVerdict::Hold;
        return TakeSender(from, sequence, true, SenderVerdict::Take);
    }
    if (run < kNewSenderRun) return SenderVerdict::Hold;
    return TakeSender(from, sequence, false, SenderVerdict::NewSender);
}

SenderVerdict DatagramSenderFilter::TakeSender(DatagramSender from, uint32_t sequence,
                                               bool guessed, SenderVerdict verdict)
{
    sender_ = from;
    senderNext_ = sequence + 1;
    guessed_ = guessed;
    guessedFrom_ = sequence;
    candidateRun_ = 0;
    return verdict;
}

uint32_t DatagramSenderFilter::CountCandidate(DatagramSender from, uint32_t sequence)
{
    // Only one candidate is followed at a time, so two ports that alternate keep setting each
    // other back to 1.
    candidateRun_ = candidateRun_ > 0 && from == candidate_ && sequence == candidateNext_
                        ? candidateRun_ + 1
                        : 1;
    candidate_ = from;
    candidateNext_ = sequence + 1;
    return candidateRun_;
}

}  // namespace satlyx::capture
