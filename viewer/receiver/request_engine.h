#pragma once
// The one way the viewer talks to the receiver's web interface: a fresh TCP connection per
// request, one HTTP/1.1 request of a fixed kind with Basic credentials, and the receiver's whole
// raw reply once it has closed the connection. Blocks the calling thread; keeps no state between
// requests.

#include <optional>
#include <string_view>

#include "common/time/clock.h"
#include "viewer/receiver/receiver_reply.h"
#include "viewer/receiver/request_kind.h"
#include "viewer/receiver/upload_buffer.h"
#include "viewer/settings/viewer_settings.h"

namespace satlyx::viewer {

struct RequestTiming {
    // How long the receiver may take to send its first byte after the request.
    int firstByteWaitMs = 1000;
    // The same for the answer to an upload whose caller reads it: a receiver writes the file to
    // its flash before it answers, which can take seconds.
    int putAnswerWaitMs = 8000;
    // Bound on reading the rest of a reply whose sender does not close the connection.
    int totalReadLimitMs = 15'000;
    // Bound on the size of one reply.
    size_t maxReplyBytes = 16u << 20;
    // Connect time-out; none means the system's own.
    std::optional<int> connectTimeoutMs;
};

class ReceiverRequestEngine {
   public:
    // The address, web port, user name and password are read from the settings at every request,
    // so a change in the settings dialog takes effect with the next one.
    ReceiverRequestEngine(const ViewerSettings& settings, const UploadBuffer& upload,
                          Clock& clock = SystemClock(), RequestTiming timing = {})
        : settings_(settings), upload_(upload), clock_(clock), timing_(timing)
    {
    }

    // Sends one request; `first` fills the first argument place (path, query, identifier) and
    // `second` the service of EventEpg. No reply: the connection failed, sending failed, nothing
    // came within the first-byte wait, or receiving failed. For PutFile the body is the upload
    // buffer, the receiver's answer is never read, and success is an empty reply.
    std::optional<ReceiverReply> SendReceiverRequest(RequestKind kind, std::string_view first = {},
                                                     std::string_view second = {});
    // PutFile of the upload buffer to a path on the receiver.
    bool PutFile(std::string_view path)
    {
        return SendReceiverRequest(RequestKind::PutFile, path).has_value();
    }
    // The same PUT, then the receiver's answer read as for every other kind, for callers that
    // must know whether the receiver took the file.
    std::optional<ReceiverReply> PutFileReadingReply(std::string_view path)
    {
        return Send(RequestKind::PutFile, path, {}, true);
    }

   private:
    std::optional<ReceiverReply> Send(RequestKind kind, std::string_view first,
                                      std::string_view second, bool readPutReply);

    const ViewerSettings& settings_;
    const UploadBuffer& upload_;
    Clock& clock_;
    RequestTiming timing_;
};

}  // namespace satlyx::viewer
