#pragma once
// What every caller reads from a raw receiver reply before its body: the status, whether the
// receiver took the request, and the headers.

#include <optional>
#include <string>
#include <string_view>

namespace satlyx::viewer {

// The HTTP status of a raw reply ("HTTP/1.x NNN ..."), or nullopt when it has no status line.
std::optional<int> ReplyStatus(std::string_view reply);
// The one rule for "the receiver took it": a reply with a 2xx status.
bool IsSuccessReply(std::string_view reply);
bool IsSuccessReply(const std::optional<std::string>& reply);
// The value of a header in the block before the header end, the name compared case-insensitively.
std::optional<std::string_view> ReplyHeaderValue(std::string_view head, std::string_view name);
// Whether the head announces a transfer coding (chunked or any other): its body is then not the
// bytes of the file and must not be taken as such.
bool HasTransferCoding(std::string_view head);

}  // namespace satlyx::viewer
