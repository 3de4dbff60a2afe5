#pragma once
// Reply bodies of the receiver's web interface (HTTP/1.1, Basic authentication) and of its
// control API (HTTP/1.0, no credentials), laid out so that the clients find their markers.

#include <cstdint>
#include <string>

#include "tools/mirado-sim/http_request.h"
#include "tools/mirado-sim/receiver_state.h"

namespace satlyx::sim {

// Paths of the control API, which takes no credentials.
bool IsControlPath(const std::string& path);

HttpReply HandleWebRequest(ReceiverState& state, const HttpRequest& request, int64_t now);
HttpReply HandleControlRequest(ReceiverState& state, const HttpRequest& request, int64_t now);

// Single pages, exposed for tests.
std::string StreamInfoPage(const ReceiverState& state);
std::string ServicesFile(const ReceiverState& state);
std::string BouquetIndexFile(const SimConfig& config);
std::string BouquetFile(const SimConfig& config, const Bouquet& bouquet);
std::string EitPage(const ReceiverState& state, int64_t now);
// Bytes of a name as the hexadecimal pairs of a linkage descriptor's private data (Latin-1).
std::string LinkageNameHex(const std::string& utf8Name);

}  // namespace satlyx::sim
