#pragma once
// The few pieces of HTTP the simulated receiver needs: reading a request head, Basic
// credentials, and writing a reply.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace satlyx::sim {

struct HttpRequest {
    std::string method;
    std::string target;   // as sent, e.g. "/control/zapto?getpids"
    std::string version;  // "HTTP/1.0" or "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The path with its percent-escapes decoded; the query as sent, and decoded.
    std::string Path() const;
    std::string Query() const;
    std::string DecodedQuery() const;
    std::optional<std::string> Header(const std::string& name) const;  // name without case
    // Length the body must have; nothing when the head has no valid Content-Length.
    std::optional<size_t> ContentLength() const;
};

struct HttpReply {
    HttpReply() = default;
    HttpReply(int statusIn, std::string bodyIn) : status(statusIn), body(std::move(bodyIn)) {}

    int status = 200;
    std::string body;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> extraHeaders;
};

// "%XX" escapes turned into their bytes; a "%" without two hex digits after it stays as it is.
std::string PercentDecode(const std::string& text);
// Parses everything up to (not including) the empty line that ends the head.
std::optional<HttpRequest> ParseRequestHead(const std::string& head);
// True when the request carries "Authorization: Basic" with exactly user:password.
bool HasBasicCredentials(const HttpRequest& request, const std::string& user,
                         const std::string& password);
std::optional<std::string> DecodeBase64(const std::string& text);
std::string StatusText(int status);
// Status line (in the version of the request), headers and body.
std::string FormatReply(const HttpReply& reply, const std::string& version);
// The same reply with the chunked transfer coding in place of a Content-Length.
std::string FormatChunkedReply(const HttpReply& reply, const std::string& version);

}  // namespace satlyx::sim
