/*
 * Carries out control operations as HTTP exchanges, each on a fresh connection. Run builds the
 * request, connects, sends, and either waits briefly or collects the reply through
 * SocketReplySource into the shared buffer and copies it out as text. The public methods choose
 * the request kind, hand the body to a parser and turn the Exchange into a CallResult. What counts
 * as success differs between them: the receive result, the sending, or a usable parsed value. Each
 * reply that is read overwrites the one before it in the buffer, so these operations must run one
 * after another.
 */
#include "capture/receiver/receiver_control.h"

#include <optional>
#include <vector>

#include "capture/receiver/reply_collector.h"
#include "capture/receiver/reply_text.h"
#include "common/net/socket.h"
#include "common/net/socket_extras.h"

namespace satlyx::capture {
namespace {

// Lets the reply collector read from a connected socket. It holds only a reference, so the socket
// has to outlive it, as it does in Run.
class SocketReplySource final : public ReplySource {
   public:
    explicit SocketReplySource(net::Socket& socket) : socket_(socket) {}
    std::optional<size_t> Available() override { return net::BytesAvailable(socket_); }
    long Receive(uint8_t* buffer, size_t capacity) override
    {
        net::IoResult result = socket_.Receive(buffer, capacity);
        // Only an error becomes -1. Any other status passes its byte count on, and ReceiveReply
        // takes a count of 0 as a reason to go on waiting.
        if (result.status == net::IoStatus::Error) return -1;
        return static_cast<long>(result.bytes);
    }
    // Readable with nothing to read: the receiver has closed the connection (or it broke).
    bool Closed() override
    {
        // The timeout of 0 makes this a check without a wait. Readability is asked before the byte
        // count: in the other order, data arriving between the two calls would look like a close.
        // A failed count is taken as closed.
        return socket_.WaitReadable(0) != net::WaitResult::Timeout &&
               net::BytesAvailable(socket_).value_or(0) == 0;
    }

   private:
    net::Socket& socket_;
};

// The resolved receiver, connected; a closed socket when the host cannot be reached.
net::Socket ConnectTcp(std::string_view host, uint16_t port)
{
    auto address = net::ResolveIpv4(host);
    if (!address || address->value == 0) {
        return {};
    }
    net::Socket socket = net::Socket::OpenTcp();
    if (!socket.IsOpen() || !socket.Connect(*address, port, ReceiverControl::kConnectTimeoutMs)) {
        return {};
    }
    return socket;
}

// The result is a view into reply, so reply must outlive it. The callers pass the member of a
// named Exchange, not of a temporary.
std::optional<std::string_view> BodyOf(const std::string& reply)
{
    return ReplyBody(reply);
}

}  // namespace

ReceiverControl::ReceiverControl(PlatformServices& services) : services_(services)
{
    // Allocated once and reused; ReceiveReply resets it before each reply.
    replyBuffer_.Allocate(kReplyBufferSize, 1);
}

// The returned flags show how far the exchange got. If the request cannot be built or the
// connection fails, the defaults stand: connected and sent false, received Failed, reply empty.
ReceiverControl::Exchange ReceiverControl::Run(std::string_view host, uint16_t port,
                                               ControlRequest kind, bool readReply, int64_t number,
                                               std::string_view text)
{
    Exchange exchange;
    auto request = BuildControlRequest(kind, host, number, text);
    if (!request) {
        return exchange;
    }
    net::Socket socket = ConnectTcp(host, port);
    if (!socket.IsOpen()) {
        return exchange;
    }
    exchange.connected = true;
    net::IoResult sent = socket.Send(request->data(), request->size());
    exchange.sent = sent.status == net::IoStatus::Ok && sent.bytes > 0;
    SocketReplySource source(socket);
    if (!readReply) {
        size_t available = 0;
        // Gives the receiver time to act before the socket goes out of scope. The wait ends early
        // once bytes arrive or the connection closes, and neither its result nor the count is
        // used.
        WaitReadable(source, available, kUnreadReplyWaitMs, services_);
        return exchange;
    }
    exchange.received = ReceiveReply(source, &replyBuffer_, services_);
    if (exchange.received == CallResult::Ok) {
        size_t count = replyBuffer_.AvailableCount(0);
        std::vector<uint8_t> bytes(count);
        // The data pointer of an empty vector may be null, so nothing is read for a count of 0.
        if (count > 0) {
            replyBuffer_.Read(0, bytes.data(), count);
        }
        exchange.reply = std::string(
            ReplyText(std::string_view(reinterpret_cast<const char*>(bytes.data()), count)));
    }
    return exchange;
}

CallResult ReceiverControl::RequestZap(std::string_view host, uint16_t port, int32_t channel)
{
    Exchange exchange = Run(host, port, ControlRequest::Zap, true, channel);
    if (!exchange.connected) {
        return CallResult::Failed;
    }
    // An empty reply is not a failure here: if the receiver closes without answering, received is
    // Ok and is returned below. A reply shorter than four characters, such as "HT", does not match
    // and fails.
    if (!exchange.reply.empty() && exchange.reply.compare(0, 4, "HTTP") != 0) {
        return CallResult::Failed;
    }
    return exchange.received;
}

CallResult ReceiverControl::RequestCurrentChannel(std::string_view host, uint16_t port,
                                                  int32_t& channel)
{
    channel = 0;
    Exchange exchange = Run(host, port, ControlRequest::CurrentChannel, true);
    // The parsed number alone decides the result, so a failed connection has no branch of its own;
    // its empty reply takes the same path.
    channel = ParseCurrentChannel(BodyOf(exchange.reply));
    return OkOrFailed(channel != 0);
}

CallResult ReceiverControl::RequestPids(std::string_view host, uint16_t port, StreamPids& pids)
{
    pids = {};
    Exchange exchange = Run(host, port, ControlRequest::Pids, true);
    if (!exchange.connected) {
        return CallResult::Failed;
    }
    pids = ParsePids(BodyOf(exchange.reply));
    // Tells how the transfer went, not what the reply held: without any PID lines the result can
    // be Ok with both PIDs 0.
    return exchange.received;
}

CallResult ReceiverControl::RequestStreamInfo(std::string_view host, uint16_t port,
                                              PictureInfo& info)
{
    info = {};
    Exchange exchange = Run(host, port, ControlRequest::StreamInfo, true);
    if (!exchange.connected) {
        return CallResult::Failed;
    }
    info = ParseStreamInfo(BodyOf(exchange.reply));
    return exchange.received;
}

CallResult ReceiverControl::RequestPlaybackControl(std::string_view host, uint16_t port,
                                                   PlaybackAction action)
{
    Exchange exchange = Run(host, port, PlaybackRequest(action), false);
    return OkOrFailed(exchange.sent);
}

CallResult ReceiverControl::RequestChannelList(std::string_view host, uint16_t port)
{
    // Cleared before connecting, so that a failed request does not leave an earlier list in place.
    channels_.Clear();
    Exchange exchange = Run(host, port, ControlRequest::ChannelList, true);
    if (!exchange.connected) {
        return CallResult::Failed;
    }
    ParseChannelList(BodyOf(exchange.reply), channels_);
    return exchange.received;
}

CallResult ReceiverControl::RequestCurrentEvent(std::string_view host, uint16_t port,
                                                uint32_t channel, std::string& line)
{
    line.clear();
    // Taken before the exchange, which can last seconds, so the programme is chosen for the moment
    // of asking.
    uint32_t now = services_.UnixSeconds();
    Exchange exchange = Run(host, port, ControlRequest::CurrentEvent, true, channel);
    line = ChooseCurrentEvent(BodyOf(exchange.reply), now);
    return OkOrFailed(!line.empty());
}

CallResult ReceiverControl::RequestEventDetails(std::string_view host, uint16_t port,
                                                std::string_view eventId, std::string& details)
{
    details.clear();
    // The 0 only fills the number's place; this request kind uses the text alone.
    Exchange exchange = Run(host, port, ControlRequest::EventDetails, true, 0, eventId);
    details = ParseEventDetails(BodyOf(exchange.reply));
    return OkOrFailed(!details.empty());
}

CallResult ReceiverControl::RequestModeSwitch(std::string_view host, uint16_t port, bool tv)
{
    // The result is dropped and the second request goes out even if this one failed. Each of the
    // two may spend up to 5 s connecting and about 5 s waiting for its unread reply.
    Run(host, port, tv ? ControlRequest::ModeTv : ControlRequest::ModeRadio, false);
    Exchange second = Run(
        host, port, tv ? ControlRequest::ControlPanelTv : ControlRequest::ControlPanelRadio, false);
    return OkOrFailed(second.sent);
}

CallResult ReceiverControl::RequestModeStatus(std::string_view host, uint16_t port,
                                              ReceiverMode& mode)
{
    Exchange exchange = Run(host, port, ControlRequest::ModeStatus, true);
    // Set even when nothing was received, so mode does not keep the caller's old value.
    mode = ParseModeStatus(BodyOf(exchange.reply));
    return OkOrFailed(exchange.sent);
}

int ReceiverControl::ProbePort(std::string_view host, uint16_t port)
{
    auto address = net::ResolveIpv4(host);
    if (!address || address->value == 0) {
        return -1;
    }
    return net::ProbeConnect(*address, port, kProbeTimeoutMs) == net::ProbeOutcome::Answered ? 0
                                                                                             : -1;
}

}  // namespace satlyx::capture
