#pragma once
// Hexadecimal numbers inside receiver replies, read the way the reply parsers need them: the
// digits at the start of a text, bounded, so that no reply can overflow a value or hand on a
// number that was never there.

#include <cstdint>
#include <optional>
#include <string_view>

namespace satlyx::viewer {

// The value of the hexadecimal digits at the start of `text` (either case); nullopt when there
// is none or more than `maxDigits` of them.
std::optional<uint32_t> ReadHexNumber(std::string_view text, size_t maxDigits = 8);

// Whether `text` is 1 to `maxDigits` hexadecimal digits and nothing else.
bool IsHexText(std::string_view text, size_t maxDigits);

// Packet identifiers the receiver can stream: 1 to 0x1FFF.
inline constexpr uint32_t kHighestPid = 0x1FFF;
constexpr bool IsStreamablePid(uint32_t pid) { return pid >= 1 && pid <= kHighestPid; }

}  // namespace satlyx::viewer
