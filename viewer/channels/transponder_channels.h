#pragma once
// The channels of the current transponder: fetched from the receiver, matched with the services
// file, shown by name with their cached packet identifiers, and switched to without any request
// to the receiver (the capture filter is handed the other service's identifiers instead).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/channels/cache_folder.h"
#include "viewer/channels/channel_history.h"
#include "viewer/channels/channel_list_loading.h"
#include "viewer/channels/channel_lists.h"
#include "viewer/channels/list_downloads.h"

namespace satlyx::viewer {

// Present only while the lists are filled.
inline constexpr std::string_view kTransponderCacheName = "currentTransponderServices";

inline constexpr int kMessageNoTransponderChannels = 24;
inline constexpr int kMessageTransponderListFailed = 901;
inline constexpr int kMessagePidsUnknown = 900;

enum class TransponderDownload {
    Ok,
    NoReply,
    Unauthorized,  // message 11
    NoService,     // "no DVB service is running": message 24
    Unusable,      // not a complete 200 reply
};

struct TransponderReply {
    TransponderDownload result = TransponderDownload::NoReply;
    std::string body;
};

// What a currentTransponderServices reply (or its absence) gives.
TransponderReply ClassifyTransponderReply(const std::optional<std::string>& reply);

// The cached identifiers of a transponder line's field 11: the video PID after ";00", the audio
// PID after ";01", else after ";04". A missing one, or one outside 1..0x1FFF, is 0.
struct CachedPids {
    uint32_t video = 0;
    uint32_t audio = 0;
    bool operator==(const CachedPids&) const = default;
};
CachedPids ReadCachedPids(std::string_view field);

// The dialog's lists: 1001 sorted by name, each entry carrying its position in the three hidden
// lists, which stay parallel.
struct TransponderLists {
    std::vector<ListEntry> names;      // 1001
    std::vector<std::string> keys;     // 1002, ServiceKey lines
    std::vector<uint32_t> videoPids;   // 1003
    std::vector<uint32_t> audioPids;   // 1004
    int selected = -1;                 // position in 1001
};

// The TV services of the transponder body that the services lists know, with the entry of the
// service the receiver shows (the long prefix of `streamReference`) selected, else the first.
TransponderLists BuildTransponderLists(std::string_view transponderBody, const ChannelLists& services,
                                       std::string_view streamReference);

// "%.4X".
std::string PidText(uint32_t pid);

struct TransponderLoad {
    bool usable = false;                // false: message 901 and the dialog closes
    std::vector<ListMessage> messages;  // shown before 901, owned by the main window
    TransponderLists lists;
};

// Opening the dialog: the services list (downloaded when the cache lacks it), the transponder
// request, its body through the temporary file, which is removed again on every path.
TransponderLoad LoadTransponderLists(const FetchReceiverFile& fetchFile,
                                     const std::function<std::optional<std::string>()>& fetchTransponder,
                                     CacheFolder& cache, std::string_view streamReference);

// "1:0:1:sid:tsid:onid:namespace:0:0:0:" from a ServiceKey line; nullopt when its fields are no
// hexadecimal identifiers.
std::optional<std::string> ReferenceFromServiceKey(std::string_view key);

enum class TransponderSwitchCheck {
    Ok,
    NoSelection,
    AlreadyActive,  // message 203
    PidsUnknown,    // message 900
};

struct TransponderSwitchPlan {
    TransponderSwitchCheck check = TransponderSwitchCheck::NoSelection;
    int position = -1;  // in 1001
    uint32_t videoPid = 0;
    uint32_t audioPid = 0;
    std::string reference;
    std::string name;
    // Status bar parts 0, 7 and 8.
    std::string serviceText;
    std::string videoText;
    std::string audioText;
};

// What the switch button does with entry `position` of 1001 selected. The history uses its
// whole-list slots for positions in 1001.
TransponderSwitchPlan PlanTransponderSwitch(const TransponderLists& lists, int position,
                                            const ChannelHistory& history);

}  // namespace satlyx::viewer
