#pragma once
// The receiver's HTTP control API as the capture filter uses it. Every operation opens its own
// connection to the web port, sends one HTTP/1.0 request, collects the reply in the one reply
// buffer until the connection falls silent, parses the body and closes. Operations must not
// overlap: they share the reply buffer and the channel table.

#include <cstdint>
#include <string>
#include <string_view>

#include "capture/queue/sample_queue.h"
#include "capture/receiver/call_result.h"
#include "capture/receiver/channel_table.h"
#include "capture/receiver/control_requests.h"
#include "capture/receiver/platform_services.h"
#include "capture/receiver/reply_parsers.h"

namespace satlyx::capture {

class ReceiverControl {
   public:
    // Connects give up after this long instead of the system's much longer default.
    static constexpr int kConnectTimeoutMs = 5000;
    // Requests whose reply is not read give the receiver this long to start answering.
    static constexpr uint32_t kUnreadReplyWaitMs = 5000;
    static constexpr int kProbeTimeoutMs = 5000;

    explicit ReceiverControl(PlatformServices& services);

    // Switches to channel; Failed when the connection fails or a reply does not begin "HTTP".
    CallResult RequestZap(std::string_view host, uint16_t port, int32_t channel);
    // Ok when the receiver names a non-zero current channel.
    CallResult RequestCurrentChannel(std::string_view host, uint16_t port, int32_t& channel);
    // Video and audio PID of the current service (0 for a missing line).
    CallResult RequestPids(std::string_view host, uint16_t port, StreamPids& pids);
    CallResult RequestStreamInfo(std::string_view host, uint16_t port, PictureInfo& info);
    // Ok when the request was sent; the reply is not read.
    CallResult RequestPlaybackControl(std::string_view host, uint16_t port, PlaybackAction action);
    // Refills the channel table.
    CallResult RequestChannelList(std::string_view host, uint16_t port);
    // The programme line running now on channel; Ok when there is one.
    CallResult RequestCurrentEvent(std::string_view host, uint16_t port, uint32_t channel,
                                   std::string& line);
    // Details of one programme; Ok when non-empty.
    CallResult RequestEventDetails(std::string_view host, uint16_t port, std::string_view eventId,
                                   std::string& details);
    // Two requests (setmode, then controlpanel); Ok when the second was sent.
    CallResult RequestModeSwitch(std::string_view host, uint16_t port, bool tv);
    // Ok when the request was sent; mode from the reply body, Unknown when it says nothing known.
    CallResult RequestModeStatus(std::string_view host, uint16_t port, ReceiverMode& mode);
    // 0 when the host answers on port within 5 s (connection accepted or refused), else -1.
    int ProbePort(std::string_view host, uint16_t port);

    const ChannelTable& Channels() const { return channels_; }

   private:
    struct Exchange {
        bool connected = false;
        bool sent = false;
        CallResult received = CallResult::Failed;
        std::string reply;  // the reply as text, up to its first zero byte
    };
    Exchange Run(std::string_view host, uint16_t port, ControlRequest kind, bool readReply,
                 int64_t number = 0, std::string_view text = {});

    PlatformServices& services_;
    SampleQueue replyBuffer_;
    ChannelTable channels_;
};

}  // namespace satlyx::capture
