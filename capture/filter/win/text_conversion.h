#pragma once
// Texts between the system's ANSI code page and UTF-16, cut to the filter's 263 characters.

#include <string>
#include <string_view>

namespace satlyx::capture::com {

inline constexpr size_t kMaxTextLength = 263;

std::string WideToAnsi(std::wstring_view text, size_t maxLength = kMaxTextLength);
std::wstring AnsiToWide(std::string_view text);

}  // namespace satlyx::capture::com
