/*
 * Converts receiver text in one pass over the raw bytes, then hands the result to the code page
 * conversion. Zero byte and length limit are applied first, so both count in undecoded input.
 */
#include "viewer/receiver/receiver_text.h"

#include "common/text/ansi_text.h"

namespace satlyx::viewer {

std::string DecodeReceiverText(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    text = text.substr(0, kReceiverTextBufferSize - 1);
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The last byte sees 0 as its successor, so a trailing C2 or backslash is copied as it is.
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0xC2 && (next == 0x86 || next == 0x87)) {
            ++i;
        } else if (byte == 0x8A) {
            bytes += '\r';
        } else if (byte == '\\' && next == 'n') {
            bytes += '\r';
            ++i;
        } else {
            bytes += text[i];
        }
    }
    return text::Utf8ToAnsi(bytes);
}

}  // namespace satlyx::viewer
