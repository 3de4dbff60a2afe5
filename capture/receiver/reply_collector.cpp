/*
 * Collects one HTTP reply from a ReplySource into the reply buffer and decides when it is
 * complete. ReceiveReply waits for the first bytes, then alternates between reading and waiting
 * until the announced length is reached, the source closes or too many waits pass without data.
 * AnnouncedReplySize works on a separate copy of the reply's beginning, so the buffer is only
 * written here. Once bytes have arrived, a failing source still ends in Ok and what came stays in
 * the buffer.
 */
#include "capture/receiver/reply_collector.h"

#include <algorithm>
#include <string>

#include "capture/queue/sample_queue.h"
#include "capture/receiver/reply_text.h"

namespace satlyx::capture {

namespace {
constexpr uint32_t kPollSliceMs = 10;
constexpr size_t kReceiveChunk = 1023;
// A head longer than this is not looked into; such a reply ends by close or silence.
constexpr size_t kMaxHeadBytes = 8192;

// Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63). Some other characters fall together too, such
// as '[' and '{', so this suits comparison with a known name only.
bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// The value of a Content-Length header line, none for any other line or a value that is not a
// plain decimal number.
std::optional<size_t> ContentLengthOf(std::string_view line)
{
    constexpr std::string_view kName = "content-length:";
    if (line.size() < kName.size() || !SameLetters(line.substr(0, kName.size()), kName)) {
        return std::nullopt;
    }
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Lines are split at the line feed, so a CRLF line still ends in its carriage return here.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
        value.remove_suffix(1);
    }
    // Nine digits give at most 999999999, which fits a 32-bit size_t with room to add the head's
    // size.
    if (value.empty() || value.size() > 9) return std::nullopt;
    size_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return length;
}

}  // namespace

// Polls every 10 ms, so 5000 ms means up to 500 polls and less than 10 ms means none. Ok with
// available at 0 stands for both a timeout and a close; callers must look at available.
CallResult WaitReadable(ReplySource& source, size_t& available, uint32_t ms,
                        PlatformServices& services)
{
    available = 0;
    for (uint32_t poll = 0; poll < ms / kPollSliceMs; ++poll) {
        auto ready = source.Available();
        if (!ready) {
            return CallResult::Failed;
        }
        available = *ready;
        if (available > 0 || source.Closed()) {
            break;
        }
        services.PumpingWait(kPollSliceMs);
    }
    return CallResult::Ok;
}

std::optional<size_t> AnnouncedReplySize(std::string_view received)
{
    if (received.substr(0, 4) != "HTTP") {
        return std::nullopt;
    }
    auto lf = FindAfter(received, "\n\n");
    auto crlf = FindAfter(received, "\r\n\r\n");
    if (!lf && !crlf) {
        return std::nullopt;
    }
    // The earlier blank line ends the head, so a later one of the other kind inside the body does
    // not count. With bodyStart at 60 and a length of 100, the announced size is 160.
    const size_t bodyStart = std::min(lf.value_or(received.size()), crlf.value_or(received.size()));
    std::string_view head = received.substr(0, bodyStart);
    while (!head.empty()) {
        const size_t end = std::min(head.find('\n'), head.size());
        if (auto length = ContentLengthOf(head.substr(0, end))) {
            return bodyStart + *length;
        }
        // A last line without a line feed would put end + 1 past the view, and removing more than
        // its size is undefined.
        head.remove_prefix(std::min(end + 1, head.size()));
    }
    return std::nullopt;
}

CallResult ReceiveReply(ReplySource& source, SampleQueue* replyBuffer, PlatformServices& services)
{
    if (replyBuffer == nullptr) {
        return CallResult::Unexpected;
    }
    // Reset before the first wait, so that a silent receiver leaves an empty buffer and not the
    // previous reply.
    replyBuffer->Reset();
    size_t available = 0;
    if (CallResult waited = WaitReadable(source, available, kFirstByteWaitMs, services);
        waited != CallResult::Ok || available == 0) {
        return waited;
    }
    uint8_t chunk[kReceiveChunk];
    std::string head;  // the reply's first bytes, until its size is known
    std::optional<size_t> announced;
    size_t total = 0;
    // Counts the waits since the last data, which sets it back to 0. If kSilentWaitsToEnd were 3,
    // the waits would run at idle 0, 1 and 2, and the third would end the reply.
    for (int idle = 0;; ++idle) {
        if (available > 0) {
            long received = source.Receive(chunk, sizeof chunk);
            if (received < 0) {
                return CallResult::Ok;
            }
            if (received > 0) {
                auto count = static_cast<size_t>(received);
                // Tested before writing: a chunk that does not fit is left out whole and the reply
                // is reported as Unexpected.
                if (!replyBuffer->HasRoom(count)) {
                    return CallResult::Unexpected;
                }
                replyBuffer->Write(chunk, count);
                total += count;
                idle = 0;
                // Tried again with each chunk, because the blank line may be split between two
                // reads.
                if (!announced && head.size() < kMaxHeadBytes) {
                    head.append(reinterpret_cast<const char*>(chunk),
                                std::min(count, kMaxHeadBytes - head.size()));
                    announced = AnnouncedReplySize(head);
                }
                // Both sizes include the head. Reaching the announced one ends the reply without
                // waiting for silence or a close.
                if (announced && total >= *announced) {
                    return CallResult::Ok;
                }
            }
        }
        if (WaitReadable(source, available, kSilenceWaitMs, services) != CallResult::Ok) {
            return CallResult::Ok;
        }
        // Asked only when no bytes are waiting, so data sent just before the close is still read.
        if (available == 0 && source.Closed()) {
            return CallResult::Ok;
        }
        if (idle >= kSilentWaitsToEnd - 1) {
            return CallResult::Ok;
        }
    }
}

}  // namespace satlyx::capture
