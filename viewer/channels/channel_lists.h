#pragma once
// The channel-list models filled from the receiver's services file and user bouquets, in the
// order they were read. The dialogs show some of them sorted (channel_sorting.h).

#include <cstdint>
#include <string>
#include <vector>

namespace satlyx::viewer {

// A list entry and the number it carries.
struct ListEntry {
    std::string text;
    uint32_t number = 0;
};

// Numbers carried by the channel lists: a group (provider or bouquet) in the upper 16 bits and a
// service number or bouquet position in the lower 16 bits.
constexpr uint32_t PackListNumber(uint32_t group, uint32_t item)
{
    return (group << 16) + (item % 65536);
}
constexpr uint32_t ListGroup(uint32_t number) { return number >> 16; }
constexpr uint32_t ListItem(uint32_t number) { return number & 0xFFFF; }

// Names, provider names and service key lines have room for this many characters.
inline constexpr size_t kListTextRoom = 63;

struct ChannelLists {
    // Services file.
    std::vector<ListEntry> providers;        // ProviderList: name, number = first appearance
    std::vector<std::string> serviceKeys;    // ServiceKeyList: key lines, services-file order
    std::vector<ListEntry> channels;         // ChannelList: name, provider and service number
    // User bouquets.
    std::vector<std::string> bouquets;       // BouquetList: names, index order
    std::vector<ListEntry> bouquetChannels;  // BouquetChannelList: name, bouquet and position
    std::vector<ListEntry> bouquetKeys;      // BouquetKeyList: key line, same number
    int bouquetCount = 0;                    // bouquet files read successfully
};

}  // namespace satlyx::viewer
