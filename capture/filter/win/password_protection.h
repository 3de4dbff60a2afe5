#pragma once
// Keeps the stored telnet password out of the clear: it is sealed with the platform's per-user
// data protection and stored as text with a marker, so older plain-text entries still load.

#include <optional>
#include <string>
#include <string_view>

namespace satlyx::capture::com {

inline constexpr std::wstring_view kProtectedPasswordMarker = L"protected:";

// The stored text form of a password; none when the platform cannot protect it.
std::optional<std::wstring> ProtectPassword(std::string_view password);

// The password from its stored form; a value without the marker is an older plain entry and
// is returned as it is. None when a protected value cannot be opened (another user's, damaged).
std::optional<std::string> UnprotectPassword(std::wstring_view stored);

}  // namespace satlyx::capture::com
