#pragma once
// Collecting a control API reply. A reply is complete when the receiver closes the connection or
// when the body its Content-Length announces has arrived; only a receiver that does neither ends
// its reply by falling silent. Every wait is made of 10 ms message-pumping slices so that the
// caller's window stays responsive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "capture/receiver/call_result.h"
#include "capture/receiver/platform_services.h"

namespace satlyx::capture {

class SampleQueue;

// Where reply bytes come from: the request's connection in the product, a script in tests.
class ReplySource {
   public:
    virtual ~ReplySource() = default;
    // Bytes ready to read at once; none when the query fails.
    virtual std::optional<size_t> Available() = 0;
    // Bytes received (> 0), 0 for nothing, or < 0 for an error.
    virtual long Receive(uint8_t* buffer, size_t capacity) = 0;
    // Asked only when nothing is ready: whether the sender has closed its side, so that nothing
    // more will come.
    virtual bool Closed() { return false; }
};

inline constexpr uint32_t kReplyBufferSize = 524288;
inline constexpr uint32_t kFirstByteWaitMs = 2000;
inline constexpr uint32_t kSilenceWaitMs = 50;
// Waits of kSilenceWaitMs without data after which a reply counts as complete.
inline constexpr int kSilentWaitsToEnd = 12;

// Polls the source's ready count every 10 ms for up to ms (ms / 10 polls), ending early when the
// source has closed. Ok with available 0 means nothing arrived in time or nothing more will;
// Failed when the query fails.
CallResult WaitReadable(ReplySource& source, size_t& available, uint32_t ms,
                        PlatformServices& services);

// The whole size of a reply whose head (status line and headers, up to the first empty line,
// "\r\n\r\n" or "\n\n") is complete and names a Content-Length; none otherwise.
std::optional<size_t> AnnouncedReplySize(std::string_view received);

// Empties replyBuffer and fills it with the reply: nothing arrives within 2 s (Ok, empty), or the
// data until the source closes, the announced Content-Length is complete, or 12 consecutive 50 ms
// waits bring none. Unexpected without a buffer or when the reply outgrows it (at most 524287
// bytes).
CallResult ReceiveReply(ReplySource& source, SampleQueue* replyBuffer, PlatformServices& services);

}  // namespace satlyx::capture
