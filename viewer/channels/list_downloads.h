#pragma once
// Fetching the receiver's services file, bouquet index and bouquet files into the cache folder.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/channels/cache_folder.h"

namespace satlyx::viewer {

inline constexpr std::string_view kServicesCacheName = "services";
inline constexpr std::string_view kBouquetIndexCacheName = "userbouquets.tv.epl";
inline constexpr std::string_view kServicesPath = "/config/mirado/services";
inline constexpr std::string_view kBouquetIndexPath = "/config/mirado/userbouquets.tv.epl";

// A GetFile of a path on the receiver: the raw reply (status line, headers, body), or nullopt
// when no reply came.
using FetchReceiverFile = std::function<std::optional<std::string>(std::string_view path)>;

enum class DownloadResult {
    Ok,
    NoReply,
    Unauthorized,  // "HTTP/1.1 401 Unauthorized": message 11
    Unusable,      // not a complete 200 reply, or not the expected content; nothing written
};

// The body of a reply whose status is 200 and whose body has the length its Content-Length
// announces (when it announces one); nullopt for anything else, so that no error page and no
// reply cut short ever becomes a cache copy.
std::optional<std::string_view> CompleteReplyBody(std::string_view reply);

// The services file's body into "services".
DownloadResult DownloadServices(const FetchReceiverFile& fetch, CacheFolder& cache);
// The bouquet index (from its first "#NAME") into "userbouquets.tv.epl", then every bouquet file
// it names under a plain local name, each from its first "#NAME"; single bouquets that fail are
// skipped.
DownloadResult DownloadBouquets(const FetchReceiverFile& fetch, CacheFolder& cache);

}  // namespace satlyx::viewer
