/*
 * Turns cached receiver files into channel lists and asks the receiver only for what the cache
 * lacks. LoadChannelDialogLists runs both stages on one ChannelListsLoad and enters the bouquet
 * stage only once the services stage has set `usable`. A stage that gets no download or no text
 * returns early, so callers judge the outcome by `usable` and `messages`.
 */
#include "viewer/channels/channel_list_loading.h"

#include "viewer/channels/bouquet_files.h"
#include "viewer/channels/services_file.h"

namespace satlyx::viewer {

ChannelListsLoad LoadServiceLists(const FetchReceiverFile& fetch, CacheFolder& cache)
{
    ChannelListsLoad load;
    if (!cache.Exists(kServicesCacheName)) {
        DownloadResult result = DownloadServices(fetch, cache);
        if (result == DownloadResult::Unauthorized)
            load.messages.push_back({kMessageWrongCredentials, MessageIcon::Warning});
        // Only Unauthorized leaves a message; the other failures return with `usable` still false
        // and nothing to show.
        if (result != DownloadResult::Ok) return load;
    }
    std::optional<std::string> text = cache.Read(kServicesCacheName);
    if (!text) return load;
    switch (ParseServicesFile(*text, load.lists)) {
        case ServicesFileResult::Complete:
            load.usable = true;
            break;
        case ServicesFileResult::Truncated:
            load.messages.push_back({kMessageServicesTruncated, MessageIcon::Information});
            load.usable = true;
            break;
        case ServicesFileResult::Broken:
            load.messages.push_back({kMessageServicesBroken, MessageIcon::Warning});
            load.lists = {};
            // While the copy exists no download is tried, so keeping it would end every later
            // opening here.
            cache.Remove(kServicesCacheName);
            break;
    }
    return load;
}

void LoadBouquetLists(const FetchReceiverFile& fetch, CacheFolder& cache, ChannelListsLoad& load)
{
    // Reset before the early returns, so a failed download leaves a count of 0.
    load.lists.bouquetCount = 0;
    if (!cache.Exists(kBouquetIndexCacheName)) {
        DownloadResult result = DownloadBouquets(fetch, cache);
        if (result == DownloadResult::Unauthorized)
            load.messages.push_back({kMessageWrongCredentials, MessageIcon::Warning});
        // `usable` stays as it was: the dialog can work with services alone.
        if (result != DownloadResult::Ok) return;
    }
    std::optional<std::string> index = cache.Read(kBouquetIndexCacheName);
    if (!index) return;
    bool brokenFile = false;
    for (const std::string& name : BouquetFileNames(*index)) {
        std::optional<std::string> text = cache.Read(name);
        // DownloadBouquets skips bouquets it could not fetch, so an index name may have no file;
        // that does not count as broken.
        if (!text) continue;
        if (ParseBouquetFile(*text, load.lists)) {
            ++load.lists.bouquetCount;
        } else {
            cache.Remove(name);
            brokenFile = true;
        }
    }
    if (brokenFile) cache.Remove(kBouquetIndexCacheName);
}

ChannelListsLoad LoadChannelDialogLists(const FetchReceiverFile& fetch, CacheFolder& cache)
{
    ChannelListsLoad load = LoadServiceLists(fetch, cache);
    if (load.usable) LoadBouquetLists(fetch, cache, load);
    return load;
}

}  // namespace satlyx::viewer
