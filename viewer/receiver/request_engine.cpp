/*
 * Carries out one request from settings to reply: build the text, parse the address, connect,
 * send, wait for the first byte, then read until the receiver closes. A failure at any step ends
 * the call with nullopt, and nothing is retried. Both public ways of sending a PUT meet in Send,
 * where readPutReply decides whether the answer is awaited.
 */
#include "viewer/receiver/request_engine.h"

#include "common/net/socket.h"
#include "viewer/receiver/request_text.h"

namespace satlyx::viewer {

std::optional<ReceiverReply> ReceiverRequestEngine::SendReceiverRequest(RequestKind kind,
                                                                        std::string_view first,
                                                                        std::string_view second)
{
    return Send(kind, first, second, false);
}

std::optional<ReceiverReply> ReceiverRequestEngine::Send(RequestKind kind, std::string_view first,
                                                         std::string_view second,
                                                         bool readPutReply)
{
    std::string credentials =
        EncodeCredentials(TextOf(settings_.Username), TextOf(settings_.Password));
    // Only PutFile takes the upload buffer as body; the text is built before connecting, so an
    // oversized request never opens a socket.
    auto request = FormatReceiverRequest(kind, first, second, credentials,
                                         kind == RequestKind::PutFile ? upload_.Text() : "");
    if (!request) return std::nullopt;

    // The address is dotted IPv4 only: no name is ever looked up.
    auto address = net::ParseIpv4(TextOf(settings_.Address));
    // The range check must precede the cast to uint16_t below, which would turn 65616 into port
    // 80.
    if (!address || settings_.WebPort < 1 || settings_.WebPort > 65535) return std::nullopt;

    net::Socket socket = net::Socket::OpenTcp();
    if (!socket.IsOpen()) return std::nullopt;
    if (!socket.Connect(*address, static_cast<uint16_t>(settings_.WebPort),
                        timing_.connectTimeoutMs)) {
        return std::nullopt;
    }
    // A request cut short by a partial send would be a different request; send all of it.
    if (!socket.SendAll(request->data(), request->size())) return std::nullopt;
    // Success here means only that all bytes were handed over for sending.
    if (kind == RequestKind::PutFile && !readPutReply) return ReceiverReply();

    const int firstByteWaitMs = readPutReply ? timing_.putAnswerWaitMs : timing_.firstByteWaitMs;
    // Only a time-out stops here; after other outcomes the read itself finds out whether the
    // connection still delivers data.
    if (socket.WaitReadable(firstByteWaitMs) == net::WaitResult::Timeout) {
        return std::nullopt;
    }
    return ReadReplyUntilClosed(socket, clock_, timing_.totalReadLimitMs, timing_.maxReplyBytes);
}

}  // namespace satlyx::viewer
