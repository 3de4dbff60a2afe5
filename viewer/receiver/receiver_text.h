#pragma once
// Texts from the receiver (service names, programme titles, descriptions) arrive in UTF-8 with
// DVB control codes; the viewer shows them in the ANSI code page.

#include <string>
#include <string_view>

namespace satlyx::viewer {

// The conversion's work buffers hold this many bytes; longer input is cut to one less.
inline constexpr size_t kReceiverTextBufferSize = 102'400;

// Drops the emphasis codes (C2 86, C2 87), turns every byte 8A and every backslash-n pair into
// one carriage return, then converts UTF-8 to the ANSI code page. Stops at a zero byte.
std::string DecodeReceiverText(std::string_view text);

}  // namespace satlyx::viewer
