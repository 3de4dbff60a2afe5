#pragma once
// Everything the capture filter asks of the receiver besides the stream: the control API and the
// telnet session, behind one interface so that the filter's steps can be checked against a fake.

#include <cstdint>
#include <string>
#include <string_view>

#include "capture/receiver/call_result.h"
#include "capture/receiver/channel_table.h"
#include "capture/receiver/control_requests.h"
#include "capture/receiver/receiver_control.h"
#include "capture/receiver/reply_parsers.h"
#include "capture/receiver/telnet_session.h"

namespace satlyx::capture {

class ReceiverAccess {
   public:
    virtual ~ReceiverAccess() = default;
    virtual CallResult RequestZap(std::string_view host, uint16_t port, int32_t channel) = 0;
    virtual CallResult RequestCurrentChannel(std::string_view host, uint16_t port,
                                             int32_t& channel) = 0;
    virtual CallResult RequestPids(std::string_view host, uint16_t port, StreamPids& pids) = 0;
    virtual CallResult RequestStreamInfo(std::string_view host, uint16_t port,
                                         PictureInfo& info) = 0;
    virtual CallResult RequestPlaybackControl(std::string_view host, uint16_t port,
                                              PlaybackAction action) = 0;
    virtual CallResult RequestChannelList(std::string_view host, uint16_t port) = 0;
    virtual const ChannelTable& Channels() const = 0;
    virtual CallResult RequestCurrentEvent(std::string_view host, uint16_t port, uint32_t channel,
                                           std::string& line) = 0;
    virtual CallResult RequestEventDetails(std::string_view host, uint16_t port,
                                           std::string_view eventId, std::string& details) = 0;
    virtual CallResult RequestModeSwitch(std::string_view host, uint16_t port, bool tv) = 0;
    virtual CallResult RequestModeStatus(std::string_view host, uint16_t port,
                                         ReceiverMode& mode) = 0;
    virtual int ProbePort(std::string_view host, uint16_t port) = 0;
    virtual CallResult RunTelnetSession(std::string_view command, std::string_view login,
                                        std::string_view password, std::string_view host,
                                        uint16_t port) = 0;
};

// The real receiver over the network.
class NetworkReceiverAccess final : public ReceiverAccess {
   public:
    explicit NetworkReceiverAccess(PlatformServices& services, TelnetTimings telnetTimings = {})
        : services_(services), control_(services), telnetTimings_(telnetTimings)
    {
    }

    CallResult RequestZap(std::string_view host, uint16_t port, int32_t channel) override
    {
        return control_.RequestZap(host, port, channel);
    }
    CallResult RequestCurrentChannel(std::string_view host, uint16_t port,
                                     int32_t& channel) override
    {
        return control_.RequestCurrentChannel(host, port, channel);
    }
    CallResult RequestPids(std::string_view host, uint16_t port, StreamPids& pids) override
    {
        return control_.RequestPids(host, port, pids);
    }
    CallResult RequestStreamInfo(std::string_view host, uint16_t port, PictureInfo& info) override
    {
        return control_.RequestStreamInfo(host, port, info);
    }
    CallResult RequestPlaybackControl(std::string_view host, uint16_t port,
                                      PlaybackAction action) override
    {
        return control_.RequestPlaybackControl(host, port, action);
    }
    CallResult RequestChannelList(std::string_view host, uint16_t port) override
    {
        return control_.RequestChannelList(host, port);
    }
    const ChannelTable& Channels() const override { return control_.Channels(); }
    CallResult RequestCurrentEvent(std::string_view host, uint16_t port, uint32_t channel,
                                   std::string& line) override
    {
        return control_.RequestCurrentEvent(host, port, channel, line);
    }
    CallResult RequestEventDetails(std::string_view host, uint16_t port, std::string_view eventId,
                                   std::string& details) override
    {
        return control_.RequestEventDetails(host, port, eventId, details);
    }
    CallResult RequestModeSwitch(std::string_view host, uint16_t port, bool tv) override
    {
        return control_.RequestModeSwitch(host, port, tv);
    }
    CallResult RequestModeStatus(std::string_view host, uint16_t port, ReceiverMode& mode) override
    {
        return control_.RequestModeStatus(host, port, mode);
    }
    int ProbePort(std::string_view host, uint16_t port) override
    {
        return control_.ProbePort(host, port);
    }
    CallResult RunTelnetSession(std::string_view command, std::string_view login,
                                std::string_view password, std::string_view host,
                                uint16_t port) override
    {
        return capture::RunTelnetSession(command, login, password, host, port, services_,
                                         telnetTimings_);
    }

   private:
    PlatformServices& services_;
    ReceiverControl control_;
    TelnetTimings telnetTimings_;
};

}  // namespace satlyx::capture
