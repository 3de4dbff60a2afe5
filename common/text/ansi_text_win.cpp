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

}  // namespace satlyx::text
