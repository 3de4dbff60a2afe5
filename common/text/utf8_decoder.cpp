/*
 * Converts between UTF-8 and UTF-16 and checks UTF-8, without help from the platform. Both readers
 * of UTF-8 step through the text with one strict decoder that returns 0 for a malformed sequence:
 * the converter then writes a replacement character and goes on, while the check gives up. The way
 * back joins surrogate pairs before it encodes. No state is kept between calls.
 */
#include <cstdint>

#include "common/text/ansi_text.h"

namespace satlyx::text {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at text[i] and its code point, or 0 when the bytes
// there do not start one (overlong forms, surrogates and values above U+10FFFF included).
size_t DecodeOne(std::string_view text, size_t i, uint32_t& codePoint)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    uint8_t lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of characters
        // below 0x80.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this test also keeps byte(k) inside
    // the view.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        codePoint = codePoint << 6 | (byte(k) & 0x3Fu);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below the minimum of 0x800,
    // and F4 90 80 80 to 0x110000.
    if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    utf8 = utf8.substr(0, utf8.find('\0'));
    std::u16string out;
    // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t codePoint = 0;
        size_t length = DecodeOne(utf8, i, codePoint);
        if (length == 0) {
            out += kReplacement;
            // Skips a single byte, so a good character after a broken sequence is kept: E2 82 41
            // gives two replacements and then "A".
            ++i;
            continue;
        }
        if (codePoint >= 0x10000) {
            // U+1F600 leaves 0xF600; its upper ten bits 0x3D give 0xD83D, its lower ten bits 0x200
            // give 0xDE00.
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
        i += length;
    }
    return out;
}

// Unlike Utf8ToUtf16 this does not stop at a zero byte, which counts as a valid character. Empty
// text is valid.
bool IsValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        size_t length = DecodeOne(text, i, codePoint);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        uint32_t codePoint = utf16[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < utf16.size() &&
            utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // The increment consumes the low surrogate too, so the loop does not meet it again as
            // a lone one.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (utf16[++i] - 0xDC00u);
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = kReplacement;
        }
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | codePoint >> 6);
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            out += static_cast<char>(0xE0 | codePoint >> 12);
            out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | codePoint >> 18);
            out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return out;
}

}  // namespace satlyx::text
