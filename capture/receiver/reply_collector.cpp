#include "capture/receiver/reply_collector.h"

#include "capture/queue/sample_queue.h"

namespace satlyx::capture {

namespace {
constexpr uint32_t kPollSliceMs = 10;
constexpr size_t kReceiveChunk = 1023;
}  // namespace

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
        if (available > 0) {
            break;
        }
        services.PumpingWait(kPollSliceMs);
    }
    return CallResult::Ok;
}

CallResult ReceiveReply(ReplySource& source, SampleQueue* replyBuffer, PlatformServices& services)
{
    if (replyBuffer == nullptr) {
        return CallResult::Unexpected;
    }
    replyBuffer->Reset();
    size_t available = 0;
    if (CallResult waited = WaitReadable(source, available, kFirstByteWaitMs, services);
        waited != CallResult::Ok || available == 0) {
        return waited;
    }
    uint8_t chunk[kReceiveChunk];
    for (int idle = 0;; ++idle) {
        if (available > 0) {
            long received = source.Receive(chunk, sizeof chunk);
            if (received < 0) {
                return CallResult::Ok;
            }
            if (received > 0) {
                auto count = static_cast<size_t>(received);
                if (!replyBuffer->HasRoom(count)) {
                    return CallResult::Unexpected;
                }
                replyBuffer->Write(chunk, count);
                idle = 0;
            }
        }
        if (WaitReadable(source, available, kSilenceWaitMs, services) != CallResult::Ok) {
            return CallResult::Ok;
        }
        if (idle >= kSilentWaitsToEnd - 1) {
            return CallResult::Ok;
        }
    }
}

}  // namespace satlyx::capture
