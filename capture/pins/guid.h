#pragma once
// A platform-neutral class identifier, so media-type tables can be checked without Windows.

#include <array>
#include <cstdint>
#include <string>

namespace satlyx::pins {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
std::string FormatGuid(const Guid& guid);

}  // namespace satlyx::pins
