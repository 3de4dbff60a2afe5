/*
 * Expands a message text in one pass, copying plain characters and rebuilding each placeholder as
 * its own short directive for snprintf with a single argument. Flags, width and precision are
 * copied only after checking, and the kind of argument must suit the conversion letter. The first
 * mismatch returns nullopt and drops what was built so far.
 */
#include "viewer/shell/messages/message_format.h"

#include <cstdio>
#include <cstring>

namespace satlyx::viewer {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Up to three digits of width or precision: enough for any message, never a huge output.
bool TakeDigits(std::string_view format, size_t& i, std::string& directive)
{
    size_t digits = 0;
    while (i < format.size() && IsDigit(format[i])) {
        // A fourth digit fails the whole text.
        if (++digits > 3) return false;
        directive += format[i++];
    }
    return true;
}

}  // namespace

std::optional<std::string> FormatMessageText(std::string_view format,
                                             std::span<const MessageArgument> arguments,
                                             size_t maxLength)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i >= format.size()) return std::nullopt;
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        // Rebuilt from accepted characters, so * and length letters such as l end in nullopt. For
        // %-5d and 42 the piece is 42 followed by three spaces.
        std::string directive = "%";
        while (i < format.size() && std::strchr("-+ #0", format[i])) directive += format[i++];
        if (!TakeDigits(format, i, directive)) return std::nullopt;
        if (i < format.size() && format[i] == '.') {
            directive += format[i++];
            if (!TakeDigits(format, i, directive)) return std::nullopt;
        }
        if (i >= format.size() || next >= arguments.size()) return std::nullopt;
        char conversion = format[i];
        const MessageArgument& argument = arguments[next++];
        // Three digits keep a width below this size; a longer piece is cut by snprintf.
        char piece[1024];
        if (conversion == 's') {
            if (!argument.isText) return std::nullopt;
            std::string text(argument.text.substr(0, maxLength));
            directive += 's';
            std::snprintf(piece, sizeof piece, directive.c_str(), text.c_str());
        } else if (std::strchr("diuxXc", conversion)) {
            if (argument.isText) return std::nullopt;
            directive += conversion;
            std::snprintf(piece, sizeof piece, directive.c_str(), argument.number);
        } else {
            return std::nullopt;
        }
        out += piece;
    }
    // Arguments left over count as a mismatch too.
    if (next != arguments.size()) return std::nullopt;
    if (out.size() > maxLength) out.resize(maxLength);
    return out;
}

}  // namespace satlyx::viewer
