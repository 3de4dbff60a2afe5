#pragma once
// printf-style formatting of string-table texts. The texts may come from a replaceable resource
// library, so the placeholders are checked against the arguments before anything is formatted.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace satlyx::viewer {

struct MessageArgument {
    MessageArgument(int value) : isText(false), number(value) {}
    MessageArgument(const char* value) : isText(true), text(value ? value : "") {}
    MessageArgument(std::string_view value) : isText(true), text(value) {}

    bool isText;
    int number = 0;
    std::string_view text;
};

// The text with each placeholder (%d %i %u %x %X %c take a number, %s a text, with optional flags,
// width and precision; %% is a percent sign) replaced by the next argument, cut to maxLength
// characters. nullopt when the placeholders do not match the arguments in number and kind.
std::optional<std::string> FormatMessageText(std::string_view format,
                                             std::span<const MessageArgument> arguments,
                                             size_t maxLength = 511);

}  // namespace satlyx::viewer
