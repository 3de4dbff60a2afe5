/*
 * Turns each three bytes into four characters of six bits, and pads a shorter last group with "=".
 */
#include "common/text/base64.h"

#include <cstdint>

namespace satlyx::text {

std::string EncodeBase64(std::string_view bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The uint8_t cast keeps bytes from 0x80 up from being sign-extended over their
        // neighbours. "Man" becomes 0x4D616E, split into 19, 22, 5, 46: "TWFu".
        uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                         uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 |
                         static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    size_t rest = bytes.size() - i;
    // One byte left gives two characters and "==", so "M" becomes "TQ=="; two give three and "=".
    if (rest > 0) {
        uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
        if (rest == 2) group |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace satlyx::text
