/*
 * Serves one HTTP request per connection: it reads head and body, chooses a reply, logs the
 * request, applies the configured faults and closes. Paths under /sim/ change or report the
 * simulator itself and are exempt from the web faults; other paths go to the control or the web
 * dispatcher. The checks run in a fixed order, and state changes happen when the reply is built,
 * before any delay. Faults that damage the reply work on the finished reply or its text, so the
 * request has taken effect even if the client gets rubbish.
 */
#include <random>

#include "tools/mirado-sim/net_util.h"
#include "tools/mirado-sim/services.h"
#include "tools/mirado-sim/web_pages.h"

namespace satlyx::sim {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// Checked before each read of up to 4096 bytes, so the buffer can end slightly above this limit.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 1024 * 1024;

// The simulator's own control paths: faults and a state summary, without credentials.
HttpReply SimControl(SimContext& ctx, const HttpRequest& request)
{
    HttpReply reply;
    reply.contentType = "text/plain; charset=utf-8";
    const std::string path = request.Path();
    if (path == "/sim/state") {
        reply.contentType = "application/json";
        reply.body = ctx.state.StateJson();
        return reply;
    }
    if (path == "/sim/fault") {
        std::string query = request.Query();
        size_t start = 0;
        while (start < query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            const std::string item = query.substr(start, end - start);
            const auto eq = item.find('=');
            std::string error;
            // Items take effect one by one: in "delay=1500&bogus", the delay stays set although
            // the request ends with 400. An item without '=' is passed on with an empty value.
            if (!ctx.faults.Set(item.substr(0, eq),
                                eq == std::string::npos ? "" : item.substr(eq + 1), error)) {
                reply.status = 400;
                reply.body = error + "\n";
                return reply;
            }
            // The PID shift lives in the receiver state, so it is brought in line after each item,
            // which may have switched newPids on or off.
            ctx.state.SetPidShift(ctx.faults.newPids ? kNewPidShift : 0);
            ctx.Log("fault set " + item);
            start = end + 1;
        }
        reply.body = "ok\n";
        return reply;
    }
    reply.status = 404;
    reply.body = "not found\n";
    return reply;
}

// The put-fail fault: the upload is refused with the chosen status and nothing is stored.
HttpReply PutFailReply(int status)
{
    HttpReply reply{status, "upload refused (fault put-fail)\n"};
    reply.contentType = "text/plain; charset=utf-8";
    return reply;
}

std::string Garbage(size_t size)
{
    // The fixed seed gives the same bytes on every run, and the minimum of 256 makes even an empty
    // reply visibly garbled.
    std::mt19937 dice(7);
    std::string bytes(std::max<size_t>(size, 256), '\0');
    for (auto& b : bytes) b = static_cast<char>(dice() & 0xFF);
    return bytes;
}

// Ends the connection gracefully: our FIN first, then wait briefly for the client to close, so
// unread request bytes never turn the close into a reset that could swallow the reply.
asio::awaitable<void> CloseGracefully(tcp::socket& socket)
{
    std::error_code ec;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    Deadline deadline(socket, 2000ms);
    char sink[512];
    // The loop ends only on a read error, which includes the client's close; the deadline covers a
    // client that keeps the connection open.
    for (;;) {
        auto [readError, n] = co_await socket.async_read_some(asio::buffer(sink), kNoThrow);
        if (readError) break;
    }
    socket.close(ec);
}

// A receiver that leaves its replies open: it waits for the client to close, at most 10 s.
asio::awaitable<void> CloseWhenClientCloses(tcp::socket& socket)
{
    Deadline deadline(socket, 10000ms);
    char sink[512];
    for (;;) {
        auto [readError, n] = co_await socket.async_read_some(asio::buffer(sink), kNoThrow);
        if (readError) break;
    }
    std::error_code ec;
    socket.close(ec);
}

// The requests that make the receiver tune to another service.
bool IsZapRequest(const HttpRequest& request)
{
    const std::string path = request.Path();
    const std::string query = request.Query();
    if (path == "/cgi-bin/switchService" || path == "/cgi-bin/zapTo") return true;
    // An empty query only asks for the current number, and words such as getpids do not tune, so
    // just digits count.
    return path == "/control/zapto" && !query.empty() &&
           query.find_first_not_of("0123456789") == std::string::npos;
}

std::string WithoutContentLength(std::string text)
{
    const size_t at = text.find("Content-Length: ");
    const size_t headEnd = text.find("\r\n\r\n");
    // Only a match inside the head is removed, so the same words in a body survive. The + 2 takes
    // the line's own CRLF along and leaves the other headers intact.
    if (at != std::string::npos && at < headEnd) text.erase(at, text.find("\r\n", at) + 2 - at);
    return text;
}

}  // namespace

// Owns the socket, so each early co_return also ends the connection. The context is held by
// reference and must outlive the coroutine.
asio::awaitable<void> ServeWeb(SimContext& ctx, tcp::socket socket)
{
    std::string data;
    size_t headEnd = std::string::npos;
    {
        Deadline deadline(socket, 10000ms);
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHead) {
            char chunk[4096];
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
            // A client that leaves or stalls before finishing its head gets no reply and no log
            // line.
            if (ec) co_return;
            data.append(chunk, n);
        }
    }
    auto request =
        headEnd == std::string::npos ? std::nullopt : ParseRequestHead(data.substr(0, headEnd));
    if (!request) {
        ctx.Log("web bad request");
        const std::string reply = FormatReply({400, "bad request\n"}, "HTTP/1.1");
        co_await asio::async_write(socket, asio::buffer(reply), kNoThrow);
        co_await CloseGracefully(socket);
        co_return;
    }
    // The last read may have brought the start of the body along with the head; it is kept and
    // counted towards Content-Length.
    request->body = data.substr(headEnd + 4);
    const auto length = request->ContentLength();
    // A body of exactly 1 MiB still passes. A larger one is not read here, and the 413 is sent
    // straight away.
    const bool tooLarge = length && *length > kMaxBody;
    if (length && !tooLarge) {
        Deadline deadline(socket, 10000ms);
        while (request->body.size() < *length) {
            char chunk[4096];
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kNoThrow);
            if (ec) break;
            request->body.append(chunk, n);
        }
        // Bytes after the announced length are dropped, as the connection serves a single request.
        if (request->body.size() > *length) request->body.resize(*length);
    }
    // An upload cut short is refused rather than stored half.
    const bool incomplete = length && !tooLarge && request->body.size() < *length;
    const std::string path = request->Path();
    std::string note;

    HttpReply reply;
    // A copy, because other connections can change the faults while this one is suspended in a
    // delay or a write; one reply then follows one set of faults.
    const Faults faults = ctx.faults;
    const bool simPath = path.rfind("/sim/", 0) == 0;
    // Exempting /sim/ keeps the faults removable, even while every other request is being closed
    // or garbled.
    const bool faulty = !simPath && faults.WebFaultApplies(request->target);
    if (simPath) {
        reply = SimControl(ctx, *request);
    } else if (faulty && faults.closeWithoutAnswer) {
        ctx.Log("web " + request->method + " " + request->target + " [fault: closed]");
        std::error_code ec;
        socket.close(ec);
        co_return;
    } else if (tooLarge) {
        reply = {413, "request body too large\n"};
    } else if (incomplete) {
        reply = {400, "request body shorter than its Content-Length\n"};
    } else if (!IsControlPath(path) &&
               ((faulty && faults.rejectCredentials) ||
                !HasBasicCredentials(*request, ctx.config.web.user, ctx.config.web.password))) {
        reply = {401, "<html><body>401 Unauthorized</body></html>\n"};
        reply.extraHeaders.emplace_back("WWW-Authenticate", "Basic realm=\"mirado\"");
    } else if (faulty && faults.putFailStatus && request->method == "PUT") {
        reply = PutFailReply(*faults.putFailStatus);
    } else if (faults.refuseStream && path == "/control/zapto" && request->Query() == "getpids") {
        reply = {200, "error\n"};
        reply.contentType = "text/plain; charset=utf-8";
        note += " [fault: refuse-stream]";
    } else if (IsControlPath(path)) {
        reply = HandleControlRequest(ctx.state, *request, SimContext::UnixNow());
    } else {
        reply = HandleWebRequest(ctx.state, *request, SimContext::UnixNow());
    }
    if (request->method == "PUT") note += " (" + std::to_string(request->body.size()) + " bytes)";
    if (reply.status != 200) note += " [" + std::to_string(reply.status) + "]";
    // Logged before the delays and the write, so a test can see the request while its reply is
    // still held back.
    ctx.Log("web " + request->method + " " + request->target + note);

    std::string text;
    // Replaced before formatting, so the head is made for the garbled body.
    if (faulty && faults.garbageBody) reply.body = Garbage(reply.body.size());
    if (faulty && faults.notHttp) {
        text = reply.body;
    } else if (faulty && faults.chunked) {
        text = FormatChunkedReply(reply, request->version);
    } else {
        text = FormatReply(reply, request->version);
        if (faulty && faults.keepOpen) text = WithoutContentLength(text);
        if (faulty && faults.truncateBody) {
            // The body is the tail of the text, so its start follows from the sizes, even after a
            // header was removed. With a 500-byte body and a limit of 100, the head and 100 bytes
            // are sent, though the head was made for 500.
            const size_t bodyStart = text.size() - reply.body.size();
            text.resize(bodyStart + std::min(*faults.truncateBody, reply.body.size()));
        }
    }
    if (faulty && faults.delayMs > 0) co_await Sleep(std::chrono::milliseconds(faults.delayMs));
    // Not tied to the web faults: this delay applies to each tuning request and adds to the fault
    // delay above.
    if (ctx.zapDelayMs > 0 && IsZapRequest(*request)) {
        co_await Sleep(std::chrono::milliseconds(ctx.zapDelayMs));
    }
    if (faulty && faults.putDelayMs > 0 && request->method == "PUT") {
        co_await Sleep(std::chrono::milliseconds(faults.putDelayMs));
    }
    co_await asio::async_write(socket, asio::buffer(text), kNoThrow);
    // Without a Content-Length the client cannot tell where the body ends, so here it is left to
    // close first.
    if (faulty && faults.keepOpen) {
        co_await CloseWhenClientCloses(socket);
    } else {
        co_await CloseGracefully(socket);
    }
}

}  // namespace satlyx::sim
