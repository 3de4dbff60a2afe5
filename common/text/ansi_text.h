#pragma once
// Conversion of UTF-8 text to the user's 8-bit ANSI code page, as the Win32 "A" functions take
// texts. On Windows the system converters do it (CP_ACP); elsewhere a portable converter targets
// Windows-1252, the code page of the German installations the viewer is written for.

#include <string>
#include <string_view>

namespace satlyx::text {

// Invalid UTF-8 bytes become U+FFFD on the way (the platform converter without strict flag);
// characters the code page lacks become the code page's default character '?'. The conversion
// stops at the first zero byte.
std::string Utf8ToAnsi(std::string_view utf8);

// UTF-8 to UTF-16 with the same replacement rule (portable, used by the converter above).
std::u16string Utf8ToUtf16(std::string_view utf8);

// The way back, for texts the viewer hands to the receiver: ANSI code page to UTF-8. Stops at
// the first zero byte.
std::string AnsiToUtf8(std::string_view ansi);

// Whether the text is well-formed UTF-8 throughout (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace satlyx::text
