/*
 * Parses hexadecimal text from receiver replies through one digit decoder, either as a bounded
 * prefix or as a strict whole-text check.
 */
#include "viewer/receiver/hex_number.h"

namespace satlyx::viewer {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<uint32_t> ReadHexNumber(std::string_view text, size_t maxDigits)
{
    uint64_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0) break;
        // Leading zeros count too: "0001F" with maxDigits 4 gives nullopt. The fixed 8 keeps the
        // value within 32 bits whatever the caller allows.
        if (++digits > maxDigits || digits > 8) return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool IsHexText(std::string_view text, size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits) return false;
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    return true;
}

}  // namespace satlyx::viewer
