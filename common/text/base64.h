#pragma once
// Standard Base64 (alphabet A-Z a-z 0-9 + /, "=" padding), as HTTP Basic authentication uses it.

#include <string>
#include <string_view>

namespace satlyx::text {

// Bytes are taken as unsigned octets; the result is padded to a multiple of four characters.
std::string EncodeBase64(std::string_view bytes);

}  // namespace satlyx::text
