// The ANSI code page conversion by the system's own converters.

#include <windows.h>

#include "common/text/ansi_text.h"

namespace satlyx::text {

namespace {

// Converts in two passes: the first call only measures, the second fills a string of that size.
// With an explicit length no terminating zero is counted or written.
std::wstring ToWide(std::string_view text, UINT codePage)
{
    text = text.substr(0, text.find('\0'));
    // The converter treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    int wideLength = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (wideLength <= 0) return {};
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), wideLength);
    return wide;
}

// The last two arguments stay null because the converter rejects them for CP_UTF8, which
// AnsiToUtf8 uses; for CP_ACP null selects the system's default character.
std::string FromWide(const std::wstring& wide, UINT codePage)
{
    if (wide.empty()) return {};
    int wideLength = static_cast<int>(wide.size());
    int length =
        ::WideCharToMultiByte(codePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), wideLength, text.data(), length, nullptr,
                          nullptr);
    return text;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8)
{
    return FromWide(ToWide(utf8, CP_UTF8), CP_ACP);
}

std::string AnsiToUtf8(std::string_view ansi)
{
    return FromWide(ToWide(ansi, CP_ACP), CP_UTF8);
}

}  // namespace satlyx::text
