/*
 * Converts text in two passes, one to measure and one to fill a string of exactly that size. Empty
 * input and a failed measurement both give an empty string.
 */
#include "capture/filter/win/text_conversion.h"

#include <windows.h>

namespace satlyx::capture::com {

// The limit counts bytes of the converted text, not UTF-16 units: a 300-byte result keeps its
// first 263 by default.
std::string WideToAnsi(std::wstring_view text, size_t maxLength)
{
    // The platform call treats a zero length as an error, so empty text never reaches it.
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    if (result.size() > maxLength) result.resize(maxLength);
    return result;
}

std::wstring AnsiToWide(std::string_view text)
{
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    // With an explicit input length no closing null is measured or written, so the size is the
    // text's own.
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

}  // namespace satlyx::capture::com
