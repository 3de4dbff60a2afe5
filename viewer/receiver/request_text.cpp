/*
 * Assembles a request by walking the kind's template and replacing its placeholders with prepared
 * texts. Caller arguments are percent-encoded on the way in, while credentials must arrive already
 * in Base64 and the body goes in byte for byte.
 */
#include "viewer/receiver/request_text.h"

#include <vector>

#include "common/text/base64.h"

namespace satlyx::viewer {

std::string EncodeCredentials(std::string_view username, std::string_view password)
{
    std::string credentials;
    credentials.reserve(username.size() + 1 + password.size());
    credentials.append(username).append(":").append(password);
    return text::EncodeBase64(credentials);
}

std::string EncodeRequestArgument(std::string_view argument)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(argument.size());
    for (char c : argument) {
        // Without the cast, bytes above 0x7F could be negative where char is signed and would pass
        // the test for control characters.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            out += '%';
            // The high half of the byte comes first: a carriage return, 0x0D, gives digits 0 and
            // D, so "%0D".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> FormatReceiverRequest(RequestKind kind, std::string_view first,
                                                 std::string_view second,
                                                 std::string_view encodedCredentials,
                                                 std::string_view body)
{
    std::string_view pattern = RequestTemplate(kind);
    if (pattern.empty()) return std::nullopt;

    // The order must be that of the "%s" places: arguments, credentials, body.
    std::vector<std::string> texts;
    int arguments = RequestArgumentCount(kind);
    if (arguments >= 1) texts.push_back(EncodeRequestArgument(first));
    if (arguments >= 2) texts.push_back(EncodeRequestArgument(second));
    texts.emplace_back(encodedCredentials);
    if (kind == RequestKind::PutFile) texts.emplace_back(body);
    std::string length = std::to_string(body.size());

    std::string request;
    size_t next = 0;
    // Only the template is scanned, so a "%s" or "%d" inside an argument or the body is kept as
    // text.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            request += texts.at(next++);
            ++i;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            request += length;
            ++i;
        } else {
            request += pattern[i];
        }
        // Checked after every step, so building stops soon after the limit is passed; exactly
        // kMaxRequestBytes is still accepted.
        if (request.size() > kMaxRequestBytes) return std::nullopt;
    }
    return request;
}

}  // namespace satlyx::viewer
