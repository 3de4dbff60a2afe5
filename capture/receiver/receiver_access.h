/*
 * Puts the receiver's control requests, channel list, port probe and telnet session behind one
 * abstract class and implements it over the network. A control request takes a turn at the gate,
 * runs on the single ReceiverControl and keeps its turn until it returns. A list request also
 * publishes the finished table as a copy under a separate lock, and the two table readers use that
 * copy without asking for a turn. The port probe and the telnet session bypass both gate and lock.
 */
#pragma once
// Everything the capture filter asks of the receiver besides the stream: the control API and the
// telnet session, behind one interface so that the filter's steps can be checked against a fake.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "capture/receiver/call_result.h"
#include "capture/receiver/channel_table.h"
#include "capture/receiver/control_requests.h"
#include "capture/receiver/receiver_control.h"
#include "capture/receiver/reply_parsers.h"
#include "capture/receiver/request_gate.h"
#include "capture/receiver/telnet_session.h"

namespace satlyx::capture {

// Host and port come with each network call, so no current receiver is remembered here. Results
// travel through reference parameters, and the CallResult has to be checked before they are used.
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
    // The channel table as the last list request left it, read on any thread: the index of the
    // last entry (-1 when empty), and one entry copied out (false past the last one).
    virtual int64_t LastChannelIndex() = 0;
    virtual bool ChannelEntry(int64_t index, std::string& name, uint64_t& number) = 0;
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

// The real receiver over the network. The control requests take turns through a RequestGate
// (Busy when refused); the channel table is read from a copy made when a list request ends, so
// that a reader never sees the table while a request refills it.
class NetworkReceiverAccess final : public ReceiverAccess {
   public:
    // The reference is kept and also handed to control_, so services must outlive this object.
    explicit NetworkReceiverAccess(PlatformServices& services, TelnetTimings telnetTimings = {})
        : services_(services), control_(services), telnetTimings_(telnetTimings)
    {
    }

    CallResult RequestZap(std::string_view host, uint16_t port, int32_t channel) override
    {
        // A named local, so that the turn spans the whole exchange made in the return expression.
        // Nothing below gives the turn back explicitly.
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestZap(host, port, channel) : CallResult::Busy;
    }
    CallResult RequestCurrentChannel(std::string_view host, uint16_t port,
                                     int32_t& channel) override
    {
        // A refused turn leaves channel as the caller had it, because the reset to 0 happens
        // inside control_. The other requests with output parameters behave the same way on Busy.
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestCurrentChannel(host, port, channel)
                              : CallResult::Busy;
    }
    CallResult RequestPids(std::string_view host, uint16_t port, StreamPids& pids) override
    {
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestPids(host, port, pids) : CallResult::Busy;
    }
    CallResult RequestStreamInfo(std::string_view host, uint16_t port, PictureInfo& info) override
    {
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestStreamInfo(host, port, info) : CallResult::Busy;
    }
    CallResult RequestPlaybackControl(std::string_view host, uint16_t port,
                                      PlaybackAction action) override
    {
        // The turn also covers the wait for the unread reply, which can last about 5 s after the
        // request is sent.
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestPlaybackControl(host, port, action)
                              : CallResult::Busy;
    }
    CallResult RequestChannelList(std::string_view host, uint16_t port) override
    {
        RequestTurn turn(gate_);
        // Leaves before the table is touched, so a refused request keeps the previous list
        // readable.
        if (!turn.Entered()) return CallResult::Busy;
        {
            // Empties the readers' copy for the duration of the request. The lock is released
            // before the exchange starts, so readers on other threads find an empty table at once
            // instead of waiting for the receiver.
            std::lock_guard guard(tableLock_);
            table_.Clear();
        }
        CallResult result = control_.RequestChannelList(host, port);
        // Locked while the turn is still held, so no other list request can refill control_'s
        // table during the copy.
        std::lock_guard guard(tableLock_);
        // Copied whatever the result is. After a failed connection this is the empty table that
        // control_ cleared at its start.
        table_ = control_.Channels();
        return result;
    }
    int64_t LastChannelIndex() override
    {
        // The answer can be out of date as soon as the lock is released, which is why ChannelEntry
        // checks its index again.
        std::lock_guard guard(tableLock_);
        return table_.LastIndex();
    }
    bool ChannelEntry(int64_t index, std::string& name, uint64_t& number) override
    {
        std::lock_guard guard(tableLock_);
        // Checked under the same lock as the reads below, since a list request may have emptied
        // the table after the caller asked for the last index. With three entries, 0 to 2 pass,
        // while -1 and 3 are refused and leave name and number unchanged.
        if (index < 0 || index > table_.LastIndex()) return false;
        name = table_.Name(static_cast<size_t>(index));
        number = table_.Number(static_cast<size_t>(index));
        return true;
    }
    CallResult RequestCurrentEvent(std::string_view host, uint16_t port, uint32_t channel,
                                   std::string& line) override
    {
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestCurrentEvent(host, port, channel, line)
                              : CallResult::Busy;
    }
    CallResult RequestEventDetails(std::string_view host, uint16_t port, std::string_view eventId,
                                   std::string& details) override
    {
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestEventDetails(host, port, eventId, details)
                              : CallResult::Busy;
    }
    CallResult RequestModeSwitch(std::string_view host, uint16_t port, bool tv) override
    {
        // One turn covers both requests that control_ sends for a mode switch, so no other control
        // request from this object can come between them.
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestModeSwitch(host, port, tv) : CallResult::Busy;
    }
    CallResult RequestModeStatus(std::string_view host, uint16_t port, ReceiverMode& mode) override
    {
        RequestTurn turn(gate_);
        return turn.Entered() ? control_.RequestModeStatus(host, port, mode) : CallResult::Busy;
    }
    int ProbePort(std::string_view host, uint16_t port) override
    {
        // Needs no turn, because the probe uses neither the reply buffer nor the channel table and
        // may run beside a request.
        return control_.ProbePort(host, port);
    }
    CallResult RunTelnetSession(std::string_view command, std::string_view login,
                                std::string_view password, std::string_view host,
                                uint16_t port) override
    {
        // The qualified name is needed because this member hides the free function of the same
        // name. The session does not go through control_, so it takes no turn.
        return capture::RunTelnetSession(command, login, password, host, port, services_,
                                         telnetTimings_);
    }

   private:
    PlatformServices& services_;
    ReceiverControl control_;
    TelnetTimings telnetTimings_;
    // Guards control_, whose reply buffer and channel table serve one request at a time.
    RequestGate gate_;
    // Guards table_ alone and is held just for a clear, a copy or a read. Where both are needed,
    // the turn at gate_ comes first.
    std::mutex tableLock_;
    ChannelTable table_;
};

}  // namespace satlyx::capture
