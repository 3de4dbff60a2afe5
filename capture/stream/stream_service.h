#pragma once
// What the capture filter needs of the streaming session: start, stop, the shared flags and the
// figures for the status display. StreamSession is the product's implementation.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "capture/receiver/call_result.h"
#include "capture/stream/stream_statistics.h"

namespace satlyx::capture {

// The pipeline's synchronisation figures at one moment.
struct PipelineStatus {
    bool waitingForSync = true;
    bool videoSeen = false;
    bool audioSeen = false;
    uint64_t resyncCount = 0;
    int32_t audioSampleRate = 0;
};

class StreamService {
   public:
    virtual ~StreamService() = default;
    virtual CallResult StartStreaming(int32_t videoPid, int32_t audioPid, std::string_view host,
                                      uint16_t port) = 0;
    virtual void StopStreaming() = 0;

    virtual void SetUdpMode(bool udp) = 0;
    virtual bool UdpMode() const = 0;
    virtual void SetProgramStreamConnected(bool connected) = 0;
    virtual void SetAudioMarkerSeen(int32_t seen) = 0;
    virtual int32_t AudioMarkerSeen() const = 0;
    virtual void SetAudioMarkerEvent(uint64_t handle) = 0;

    // The receiver's current video and audio PID (0 for a stream not wanted), asked by the stream
    // thread before it opens a broken stream again; none keeps the PIDs it has. Set before the
    // start; called on the stream thread.
    struct Pids {
        int32_t video = 0;
        int32_t audio = 0;
    };
    using PidLookup = std::function<std::optional<Pids>()>;
    virtual void SetPidLookup(PidLookup lookup) { (void)lookup; }

    // None while no pipeline exists (not streaming).
    virtual std::optional<PipelineStatus> Status() const = 0;
    // Rates since the previous query; none when no millisecond has passed.
    virtual std::optional<Bitrates> QueryBitrates() = 0;
};

}  // namespace satlyx::capture
