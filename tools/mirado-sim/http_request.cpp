/*
 * Converts between HTTP text and the request and reply structs. ParseRequestHead splits a head
 * into method, raw target, version and headers, and leaves the body empty for its caller. The
 * HttpRequest methods then work out path, query and length from those raw fields on each call, and
 * HasBasicCredentials builds on Header and DecodeBase64. Input that cannot be read gives an empty
 * optional or false. Both formatters return a complete reply as one string and announce that the
 * connection closes.
 */
#include "tools/mirado-sim/http_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace satlyx::sim {
namespace {

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string PercentDecode(const std::string& text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure both digits exist, so a trailing "%4" is copied as it stands.
        // Decoded bytes are not looked at again: "%2541" becomes "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string HttpRequest::Path() const
{
    // Cuts at the "?" before decoding, so an escaped "%3F" stays part of the path. Without a "?"
    // the whole target is taken.
    return PercentDecode(target.substr(0, target.find('?')));
}

std::string HttpRequest::DecodedQuery() const
{
    return PercentDecode(Query());
}

std::string HttpRequest::Query() const
{
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

std::optional<std::string> HttpRequest::Header(const std::string& name) const
{
    // When a header is repeated, the first one sent wins.
    for (const auto& [key, value] : headers)
        if (EqualNoCase(key, name)) return value;
    return std::nullopt;
}

// A missing header and one that is not a plain decimal number, such as "-5" or "12a", give the
// same empty result.
std::optional<size_t> HttpRequest::ContentLength() const
{
    const auto text = Header("Content-Length");
    if (!text) return std::nullopt;
    size_t length = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, length);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return length;
}

std::optional<HttpRequest> ParseRequestHead(const std::string& head)
{
    HttpRequest request;
    size_t lineEnd = head.find('\n');
    // A head without a line break is all request line; lineEnd is then npos and the header loop
    // below does not run.
    std::string first = head.substr(0, lineEnd);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    const auto s1 = first.find(' ');
    // Method and version are cut at the first and last space, so a target with spaces inside
    // survives. With a single space both searches meet at the same place and the line is refused.
    const auto s2 = first.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return std::nullopt;
    request.method = first.substr(0, s1);
    request.target = first.substr(s1 + 1, s2 - s1 - 1);
    request.version = first.substr(s2 + 1);
    if (request.target.empty() || request.target[0] != '/' ||
        request.version.rfind("HTTP/", 0) != 0)
        return std::nullopt;
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 1;
        lineEnd = head.find('\n', start);
        std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty lines are skipped, so a line break at the end of the head does no harm. A
        // non-empty line without a colon fails the whole request.
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) return std::nullopt;
        // Splits at the first colon, so "Host: a:80" keeps "a:80" as its value.
        request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    return request;
}

std::optional<std::string> DecodeBase64(const std::string& text)
{
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (char ch : text) {
        if (ch == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        const auto value = alphabet.find(ch);
        if (value == std::string::npos) return std::nullopt;
        // Each character adds 6 bits and a byte leaves as soon as 8 are there. For "QQ==" bits is
        // 16 * 64 + 16 = 1040 with count 12; shifting right by 4 gives 65, "A", and the 4 bits
        // left over are dropped.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // Unpadded text is refused: the length, padding included, must be a multiple of 4. An empty
    // text decodes to an empty string.
    if (padding > 2 || (text.size() % 4) != 0) return std::nullopt;
    return out;
}

bool HasBasicCredentials(const HttpRequest& request, const std::string& user,
                         const std::string& password)
{
    const auto header = request.Header("Authorization");
    // The length test comes before the cut of the 6 characters of "Basic ". The scheme name is
    // matched without case, user and password exactly.
    if (!header || header->size() < 6 || !EqualNoCase(header->substr(0, 6), "Basic ")) return false;
    const auto decoded = DecodeBase64(Trim(header->substr(6)));
    return decoded && *decoded == user + ":" + password;
}

std::string StatusText(int status)
{
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        default:
            // Codes not listed, such as 503, still get a valid status line.
            return "Error";
    }
}

std::string FormatReply(const HttpReply& reply, const std::string& version)
{
    // Any version other than HTTP/1.0 is answered as HTTP/1.1.
    std::string text = (version == "HTTP/1.0" ? "HTTP/1.0 " : "HTTP/1.1 ") +
                       std::to_string(reply.status) + " " + StatusText(reply.status) + "\r\n";
    text += "Server: mirado-httpd\r\n";
    text += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + reply.body;
}

std::string FormatChunkedReply(const HttpReply& reply, const std::string& version)
{
    constexpr size_t kChunkSize = 100;
    std::string text = (version == "HTTP/1.0" ? "HTTP/1.0 " : "HTTP/1.1 ") +
                       std::to_string(reply.status) + " " + StatusText(reply.status) + "\r\n";
    text += "Server: mirado-httpd\r\n";
    text += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders) text += name + ": " + value + "\r\n";
    text += "Transfer-Encoding: chunked\r\n";
    text += "Connection: close\r\n\r\n";
    char size[16];
    // A body of 250 bytes goes out as chunks of 100, 100 and 50, with the sizes written in hex as
    // 64, 64 and 32. An empty body skips the loop, since a chunk of size 0 would mean the end.
    for (size_t at = 0; at < reply.body.size(); at += kChunkSize) {
        const size_t n = std::min(kChunkSize, reply.body.size() - at);
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        text += size + reply.body.substr(at, n) + "\r\n";
    }
    // The zero-sized chunk tells the client that the body is complete; without it the reply would
    // look cut off.
    return text + "0\r\n\r\n";
}

}  // namespace satlyx::sim
