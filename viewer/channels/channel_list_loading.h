#pragma once
// Filling the channel lists when a dialog opens: download what the cache lacks, then read the
// cached services file and user bouquets.

#include <vector>

#include "viewer/channels/cache_folder.h"
#include "viewer/channels/channel_lists.h"
#include "viewer/channels/list_downloads.h"

namespace satlyx::viewer {

enum class MessageIcon { Warning, Information };

struct ListMessage {
    int id;  // string-table id: 11, 200 or 201
    MessageIcon icon;
};

struct ChannelListsLoad {
    bool usable = false;                // false: the dialog closes at once
    std::vector<ListMessage> messages;  // to show, in this order, owned by the main window
    ChannelLists lists;
};

inline constexpr int kMessageWrongCredentials = 11;
inline constexpr int kMessageServicesBroken = 200;
inline constexpr int kMessageServicesTruncated = 201;

// The services list: downloaded when "services" is missing, then read. A cached file that cannot
// be read as a services file is deleted, so the next opening downloads it again.
ChannelListsLoad LoadServiceLists(const FetchReceiverFile& fetch, CacheFolder& cache);

// The user bouquets into `load.lists` (bouquetCount from 0): the index downloaded with its
// bouquet files when missing, then each plain-named bouquet file read. A bouquet file without
// "#NAME " is deleted together with the index, so the next opening fetches them again.
void LoadBouquetLists(const FetchReceiverFile& fetch, CacheFolder& cache, ChannelListsLoad& load);

// The channel dialog's whole filling order: services, and when they are usable, the bouquets.
ChannelListsLoad LoadChannelDialogLists(const FetchReceiverFile& fetch, CacheFolder& cache);

}  // namespace satlyx::viewer
