// Windows-1252 as the ANSI code page where there is no Windows to ask.

#include <iterator>

#include "common/text/ansi_text.h"

namespace satlyx::text {

namespace {

// Byte 0x80 + i of Windows-1252 holds this character; the five bytes the code page leaves
// undefined carry the control character of the same number, as the Windows table has them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char ToWindows1252(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (size_t i = 0; i < std::size(kHighControls); ++i) {
        if (kHighControls[i] == unit) return static_cast<char>(0x80 + i);
    }
    return '?';
}

char16_t FromWindows1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
    return byte;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi)
{
    ansi = ansi.substr(0, ansi.find('\0'));
    std::u16string wide;
    wide.reserve(ansi.size());
    for (char c : ansi) wide += FromWindows1252(static_cast<unsigned char>(c));
    return Utf16ToUtf8(wide);
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    std::u16string wide = Utf8ToUtf16(utf8);
    std::string out;
    out.reserve(wide.size());
    // Unit by unit, as the system converter does: a surrogate pair becomes two default characters.
    for (char16_t unit : wide) out += ToWindows1252(unit);
    return out;
}

}  // namespace satlyx::text
