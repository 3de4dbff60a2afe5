/*
 * Reads the status and header fields of a raw reply without copying it. IsSuccessReply builds on
 * ReplyStatus, and HasTransferCoding on ReplyHeaderValue. Header values are views into the
 * caller's text, so that text must outlive them.
 */
#include "viewer/receiver/reply_status.h"

namespace satlyx::viewer {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<int> ReplyStatus(std::string_view reply)
{
    constexpr std::string_view kVersion = "HTTP/1.";
    // "HTTP/1.x NNN"
    if (reply.size() < 12 || reply.substr(0, kVersion.size()) != kVersion || reply[8] != ' ') {
        return std::nullopt;
    }
    int status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return std::nullopt;
        status = status * 10 + (reply[i] - '0');
    }
    // A fourth digit must not pass as a shorter status: "HTTP/1.1 2000" is refused instead of read
    // as 200.
    if (reply.size() > 12 && reply[12] != ' ' && reply[12] != '\r') return std::nullopt;
    return status;
}

bool IsSuccessReply(std::string_view reply)
{
    auto status = ReplyStatus(reply);
    return status && *status >= 200 && *status <= 299;
}

bool IsSuccessReply(const std::optional<std::string>& reply)
{
    return reply && IsSuccessReply(std::string_view(*reply));
}

std::optional<std::string_view> ReplyHeaderValue(std::string_view head, std::string_view name)
{
    // Starting at the first line break skips the status line. A last line without a break runs to
    // the end of the head and ends the loop.
    size_t at = head.find("\r\n");
    while (at != std::string_view::npos) {
        size_t lineStart = at + 2;
        size_t lineEnd = head.find("\r\n", lineStart);
        std::string_view line = head.substr(
            lineStart, lineEnd == std::string_view::npos ? head.npos : lineEnd - lineStart);
        // The size test keeps the index in range, and the colon right after the name stops a
        // longer header name from matching.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            SameWord(line.substr(0, name.size()), name)) {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                value.remove_prefix(1);
            }
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
                value.remove_suffix(1);
            }
            return value;
        }
        at = lineEnd;
    }
    return std::nullopt;
}

bool HasTransferCoding(std::string_view head)
{
    // A missing header and "identity" both mean that the body is sent as it is.
    auto coding = ReplyHeaderValue(head, "Transfer-Encoding");
    return coding && !SameWord(*coding, "identity");
}

}  // namespace satlyx::viewer
