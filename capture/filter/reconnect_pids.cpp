// The PIDs a reconnecting stream asks for: a receiver that restarted after an update may carry
// the same service on other PIDs.
#include "capture/filter/capture_filter.h"

namespace satlyx::capture {

StreamService::PidLookup CaptureFilter::ReconnectPidLookup(const PinConnections& pins,
                                                           const std::string& host)
{
    if (forcedPids_.load() != 0) {
        // PIDs the caller chose itself (a channel the receiver was not switched to) stay.
        return {};
    }
    return [this, pins, host]() -> std::optional<StreamService::Pids> {
        StreamPids pids;
        if (receiver_.RequestPids(host, WebPort(), pids) != CallResult::Ok) return std::nullopt;
        if (!pins.programStream) {
            if (!pins.videoElementary) pids.video = 0;
            if (!pins.audioElementary) pids.audio = 0;
        }
        return StreamService::Pids{pids.video, pids.audio};
    };
}

}  // namespace satlyx::capture
