/*
 * Finds the body inside a raw reply and reads lines and numbers from it. Searching and slicing
 * return views into the caller's bytes, so those bytes must outlive the result; CutToField alone
 * makes a copy. Both number readers share one path, which skips white space and a sign and then
 * gathers digits up to a limit, and they differ in that limit and in how they apply the sign.
 */
#include "capture/receiver/reply_text.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace satlyx::capture {

std::optional<size_t> FindAfter(std::string_view text, std::string_view pattern)
{
    if (pattern.empty() || text.empty() || text.size() < pattern.size()) {
        return std::nullopt;
    }
    size_t at = text.find(pattern);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return at + pattern.size();
}

std::optional<std::string_view> ReplyBody(std::string_view reply)
{
    if (reply.substr(0, 4) != "HTTP") {
        return std::nullopt;
    }
    // A body may itself hold an empty line, so the earlier of the two separators marks the end
    // of the headers.
    auto lf = FindAfter(reply, "\n\n");
    auto crlf = FindAfter(reply, "\r\n\r\n");
    if (!lf && !crlf) {
        return std::nullopt;
    }
    // A separator that was not found counts as the end of the reply, so the other one wins. In
    // "HTTP/1.0 200 OK\r\n\r\na\n\nb" the candidates are 19 and 22, and the body is "a\n\nb".
    size_t start = std::min(lf.value_or(reply.size()), crlf.value_or(reply.size()));
    return reply.substr(start);
}

std::string_view ReplyText(std::string_view bytes)
{
    return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

namespace {

// Skips white space and a sign; returns the digits' start and whether the number is negative.
size_t SkipToDigits(std::string_view text, bool* negative)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    *negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        *negative = text[i] == '-';
        ++i;
    }
    return i;
}

uint64_t ReadDigits(std::string_view text, size_t i, uint64_t limit)
{
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once the limit is reached the value stays there. The callers' limits fit in 32 bits, so
        // the multiplication cannot overflow 64 bits however many digits follow.
        value = std::min(limit, value * 10 + static_cast<uint64_t>(text[i] - '0'));
    }
    return value;
}

}  // namespace

int32_t ReadDecimal(std::string_view text)
{
    bool negative = false;
    size_t i = SkipToDigits(text, &negative);
    // The limit is 2^31, one more than the largest int32_t, so that -2147483648 can be read; the
    // positive case is clamped once more below.
    uint64_t magnitude = ReadDigits(text, i, uint64_t{1} << 31);
    if (negative) {
        return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    }
    return static_cast<int32_t>(std::min<uint64_t>(magnitude, std::numeric_limits<int32_t>::max()));
}

uint32_t ReadUnsigned(std::string_view text)
{
    bool negative = false;
    size_t i = SkipToDigits(text, &negative);
    auto magnitude =
        static_cast<uint32_t>(ReadDigits(text, i, std::numeric_limits<uint32_t>::max()));
    // Unsigned subtraction wraps, so "-1" gives 4294967295.
    return negative ? 0u - magnitude : magnitude;
}

std::optional<std::string_view> LineAt(std::string_view text, size_t index)
{
    size_t start = 0;
    for (size_t line = 0; line < index; ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
    if (start >= text.size()) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(start);
    return rest.substr(0, std::min(rest.find('\n'), rest.size()));
}

std::string CutToField(std::string_view text, size_t fieldSize)
{
    // A field size of 0 is handled apart because fieldSize - 1 would wrap to a huge length.
    return std::string(text.substr(0, fieldSize == 0 ? 0 : std::min(text.size(), fieldSize - 1)));
}

}  // namespace satlyx::capture
