// The ANSI code page conversion by the system's own converters.

#include <windows.h>

#include "common/text/ansi_text.h"

namespace satlyx::text {

std::string Utf8ToAnsi(std::string_view utf8)
{
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (utf8.empty()) return {};
    int length = static_cast<int>(utf8.size());
    int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (wideLength <= 0) return {};
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wideLength);
    int ansiLength =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (ansiLength <= 0) return {};
    std::string ansi(static_cast<size_t>(ansiLength), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), ansiLength, nullptr,
                          nullptr);
    return ansi;
}

std::string AnsiToUtf8(std::string_view ansi)
{
    ansi = ansi.substr(0, ansi.find('\0'));
    if (ansi.empty()) return {};
    int length = static_cast<int>(ansi.size());
    int wideLength = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
    if (wideLength <= 0) return {};
    std::u16string wide(static_cast<size_t>(wideLength), u'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, reinterpret_cast<wchar_t*>(wide.data()),
                          wideLength);
    return Utf16ToUtf8(wide);
}

}  // namespace satlyx::text
