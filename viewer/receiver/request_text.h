#pragma once
// Building the exact bytes of a receiver request.

#include <optional>
#include <string>
#include <string_view>

#include "viewer/receiver/request_kind.h"

namespace satlyx::viewer {

// The longest request text the engine sends (its request buffer less the terminating zero).
inline constexpr size_t kMaxRequestBytes = 102'399;

// Base64 of "user:password". Credentials of any length are encoded whole.
std::string EncodeCredentials(std::string_view username, std::string_view password);

// An argument made safe for the request line: control characters, the space and DEL are
// percent-encoded ("%0D", "%20"), so no argument can end the line or add a header. Everything
// else, colons, slashes and the characters of service references included, passes unchanged.
std::string EncodeRequestArgument(std::string_view argument);

// The request text of a kind with its arguments (encoded as above), the encoded credentials and,
// for PutFile, the body with its Content-Length. Arguments a kind does not take are ignored.
// nullopt when the text would not fit the request buffer.
std::optional<std::string> FormatReceiverRequest(RequestKind kind, std::string_view first,
                                                 std::string_view second,
                                                 std::string_view encodedCredentials,
                                                 std::string_view body = {});

}  // namespace satlyx::viewer
