// The platform-neutral parts of the socket layer.

#include <charconv>

#include "common/net/socket.h"

namespace satlyx::net {

// Eats the text from the front, one part per pass, so what is left always starts at the next dot
// or number. Leading zeros are accepted and read as decimal: "010" is 10.
std::optional<Ipv4Address> ParseIpv4(std::string_view text)
{
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        // At most three digits means at most 999, so from_chars cannot overflow and its result
        // needs no check.
        if (digits == 0 || digits > 3) return std::nullopt;
        unsigned number = 0;
        std::from_chars(text.data(), text.data() + digits, number);
        if (number > 255) return std::nullopt;
        value = value << 8 | number;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return Ipv4Address{value};
}

std::string FormatIpv4(Ipv4Address address)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) text += '.';
        text += std::to_string(address.value >> shift & 0xFF);
    }
    return text;
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    // Without this test a self-move would close the very handle it is meant to keep.
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

Socket::Native Socket::Release()
{
    // From here on the caller must close the handle; this object's destructor no longer will.
    Native handle = handle_;
    handle_ = kInvalid;
    return handle;
}

bool Socket::SendAll(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        IoResult result = Send(bytes, size);
        if (result.status == IoStatus::WouldBlock) {
            // A timeout just leads to another send, so only an error ends the loop early.
            if (WaitWritable(1000) == WaitResult::Error) return false;
            continue;
        }
        if (result.status != IoStatus::Ok) return false;
        bytes += result.bytes;
        size -= result.bytes;
    }
    return true;
}

}  // namespace satlyx::net
