#pragma once
// Reading the control API's replies: locating the body and reading its lines the way the
// receiver writes them (lines end at "\n", numbers read like atoi: leading digits, 0 when none).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace satlyx::capture {

// Position just after the first occurrence of pattern in text; none when either is empty or the
// text is shorter than the pattern.
std::optional<size_t> FindAfter(std::string_view text, std::string_view pattern);

// The body of a reply that begins with "HTTP": it starts after the first empty line, whether
// that is written "\n\n" or "\r\n\r\n" (whichever comes first). None for any other reply.
std::optional<std::string_view> ReplyBody(std::string_view reply);

// The reply as the parsers see it: the received bytes up to the first zero byte.
std::string_view ReplyText(std::string_view bytes);

// Decimal number as atoi reads it: leading white space, an optional sign, the digits; 0 when
// there are none. Clamped to the 32-bit range instead of overflowing.
int32_t ReadDecimal(std::string_view text);
// Unsigned 32-bit number as "%lu" reads it (a minus sign negates modulo 2^32).
uint32_t ReadUnsigned(std::string_view text);

// Line number index (0 = first) of text, without its "\n"; none when text has fewer lines. The
// text after the last "\n" counts as a line only when it is not empty.
std::optional<std::string_view> LineAt(std::string_view text, size_t index);

// Copies text into a fixed field of the given size: at most size - 1 characters.
std::string CutToField(std::string_view text, size_t fieldSize);

}  // namespace satlyx::capture
