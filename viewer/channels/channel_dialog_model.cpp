/*
 * Keeps the dialog's lists and selections in step, so that within a mode they point to the same
 * service. The lists are joined by packed numbers, a group (provider or bouquet) and an item
 * (service index or place in the bouquet), which survive sorting by name. Each Select call moves
 * its own selection and derives the others of its mode from that number; a position out of range
 * changes nothing. SelectCurrentService sets the start, and PlanSwitch and PlanFavourite then read
 * the selections without changing them.
 */
#include "viewer/channels/channel_dialog_model.h"

#include <cstdio>

#include "viewer/channels/channel_sorting.h"
#include "viewer/channels/service_key_prefix.h"
#include "viewer/receiver/reply_status.h"

namespace satlyx::viewer {

namespace {

int FindNumber(const std::vector<ListEntry>& entries, uint32_t number)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].number == number) return static_cast<int>(i);
    return -1;
}

// The -1 that marks "nothing selected" is never valid, so a selection can be passed in as it
// stands.
bool Valid(int position, size_t size)
{
    return position >= 0 && static_cast<size_t>(position) < size;
}

int FirstOf(size_t size)
{
    return size > 0 ? 0 : -1;
}

}  // namespace

std::string FavouriteMenuText(int position, std::string_view name)
{
    char number[16];
    std::snprintf(number, sizeof number, "F%.2d: ", position);
    return number + std::string(name);
}

bool SwitchAccepted(const std::optional<std::string>& reply)
{
    // The same rule as the timer upload: any 2xx.
    return IsSuccessReply(reply);
}

// Entries that carry a number may be sorted by name. serviceKeys and bouquets keep their order
// because a number's item or group is an index into them, and sorting would make it point at
// another line. providerChannels and bouquetOrder stay empty until a selection fills them.
ChannelDialogModel::ChannelDialogModel(const ChannelLists& lists)
{
    lists_.providers = SortedByName(lists.providers);
    lists_.channels = SortedByName(lists.channels);
    lists_.serviceKeys = lists.serviceKeys;
    lists_.bouquets = lists.bouquets;
    lists_.bouquetChannels = SortedByName(lists.bouquetChannels);
    lists_.bouquetKeys = lists.bouquetKeys;
}

void ChannelDialogModel::FillProviderChannels(uint32_t provider)
{
    lists_.providerChannels.clear();
    for (const ListEntry& channel : lists_.channels) {
        // The new entry keeps only the service index, so SelectProviderChannel has to pack the
        // provider in again.
        if (ListGroup(channel.number) == provider)
            lists_.providerChannels.push_back({channel.text, ListItem(channel.number)});
    }
}

// bouquetChannels is sorted by name, so each position is looked up in turn to regain the bouquet's
// own order. The first missing position ends the list: with positions 0, 1 and 2 it gets three
// entries, and row i is position i. ParseBouquetFile numbers without gaps, so no entry is lost
// behind a hole.
void ChannelDialogModel::FillBouquetOrder(uint32_t bouquet)
{
    lists_.bouquetOrder.clear();
    for (uint32_t position = 0; position < 65536; ++position) {
        int entry = FindNumber(lists_.bouquetChannels, PackListNumber(bouquet, position));
        if (entry < 0) break;
        lists_.bouquetOrder.push_back(lists_.bouquetChannels[static_cast<size_t>(entry)]);
    }
}

void ChannelDialogModel::SelectProvider(int position)
{
    if (!Valid(position, lists_.providers.size())) return;
    selection_.provider = position;
    FillProviderChannels(lists_.providers[static_cast<size_t>(position)].number);
    // Cleared first because SelectProviderChannel ignores the -1 it gets for a provider without
    // channels, and the old position would then refer to the new list.
    selection_.providerChannel = -1;
    SelectProviderChannel(FirstOf(lists_.providerChannels.size()));
}

void ChannelDialogModel::SelectProviderChannel(int position)
{
    if (!Valid(position, lists_.providerChannels.size()) ||
        !Valid(selection_.provider, lists_.providers.size()))
        return;
    selection_.providerChannel = position;
    uint32_t provider = lists_.providers[static_cast<size_t>(selection_.provider)].number;
    uint32_t service = lists_.providerChannels[static_cast<size_t>(position)].number;
    // For provider 2 and service 7 this finds the channel numbered PackListNumber(2, 7); the same
    // 7 is the index of its key line.
    selection_.channel = FindNumber(lists_.channels, PackListNumber(provider, service));
    selection_.serviceKey = Valid(static_cast<int>(service), lists_.serviceKeys.size())
                                ? static_cast<int>(service)
                                : -1;
}

void ChannelDialogModel::SelectChannel(int position)
{
    if (!Valid(position, lists_.channels.size())) return;
    selection_.channel = position;
    uint32_t number = lists_.channels[static_cast<size_t>(position)].number;
    uint32_t service = ListItem(number);
    selection_.serviceKey =
        Valid(static_cast<int>(service), lists_.serviceKeys.size()) ? static_cast<int>(service) : -1;
    // The provider is set directly, since SelectProvider would move on to that provider's first
    // channel and lose the one chosen. Its channels must be refilled before the position among
    // them can be searched.
    selection_.provider = FindNumber(lists_.providers, ListGroup(number));
    FillProviderChannels(ListGroup(number));
    selection_.providerChannel = FindNumber(lists_.providerChannels, service);
}

void ChannelDialogModel::SelectBouquet(int position)
{
    if (!Valid(position, lists_.bouquets.size())) return;
    selection_.bouquet = position;
    FillBouquetOrder(static_cast<uint32_t>(position));
    selection_.bouquetOrder = -1;
    SelectBouquetOrder(FirstOf(lists_.bouquetOrder.size()));
}

void ChannelDialogModel::SelectBouquetOrder(int position)
{
    if (!Valid(position, lists_.bouquetOrder.size()) || selection_.bouquet < 0) return;
    selection_.bouquetOrder = position;
    uint32_t number =
        PackListNumber(static_cast<uint32_t>(selection_.bouquet), static_cast<uint32_t>(position));
    selection_.bouquetChannel = FindNumber(lists_.bouquetChannels, number);
    selection_.bouquetKey = FindNumber(lists_.bouquetKeys, number);
}

void ChannelDialogModel::SelectBouquetChannel(int position)
{
    if (!Valid(position, lists_.bouquetChannels.size())) return;
    selection_.bouquetChannel = position;
    uint32_t number = lists_.bouquetChannels[static_cast<size_t>(position)].number;
    uint32_t bouquet = ListGroup(number);
    selection_.bouquet = Valid(static_cast<int>(bouquet), lists_.bouquets.size())
                             ? static_cast<int>(bouquet)
                             : -1;
    FillBouquetOrder(bouquet);
    // The item is the place in the bouquet and so the row in the list just filled: bouquet 1,
    // position 4 selects row 4.
    int order = static_cast<int>(ListItem(number));
    selection_.bouquetOrder = Valid(order, lists_.bouquetOrder.size()) ? order : -1;
    selection_.bouquetKey = FindNumber(lists_.bouquetKeys, number);
}

void ChannelDialogModel::SelectInMode(ChannelMode mode, int position)
{
    if (mode == ChannelMode::Bouquets)
        SelectBouquetChannel(position);
    else
        SelectChannel(position);
}

int ChannelDialogModel::ModeListSize(ChannelMode mode) const
{
    return static_cast<int>(mode == ChannelMode::Bouquets ? lists_.bouquetChannels.size()
                                                          : lists_.channels.size());
}

void ChannelDialogModel::SelectCurrentService(std::string_view streamReference,
                                              ChannelHistory& history)
{
    auto prefix = BuildServiceKeyPrefix(streamReference, PrefixForm::Long);

    std::optional<size_t> service;
    if (prefix) service = FindServiceKey(lists_.serviceKeys, *prefix);
    // The first channel stands in when the reference gives no prefix or no key matches.
    int channel = FirstOf(lists_.channels.size());
    if (service) {
        for (size_t i = 0; i < lists_.channels.size(); ++i) {
            if (ListItem(lists_.channels[i].number) == (*service % 65536)) {
                channel = static_cast<int>(i);
                break;
            }
        }
    }
    SelectChannel(channel);
    history.RecordCurrent(ChannelMode::WholeList, selection_.channel);

    std::vector<std::string> bouquetKeyTexts;
    bouquetKeyTexts.reserve(lists_.bouquetKeys.size());
    // FindServiceKey searches plain strings, so the texts are copied out in order and its result
    // is an index into bouquetKeys too.
    for (const ListEntry& key : lists_.bouquetKeys) bouquetKeyTexts.push_back(key.text);
    std::optional<size_t> bouquetKey;
    if (prefix) bouquetKey = FindServiceKey(bouquetKeyTexts, *prefix);
    int bouquetChannel = FirstOf(lists_.bouquetChannels.size());
    if (bouquetKey) {
        // Keys are in file order and channels sorted by name, so the key's index does not fit the
        // channels; the shared number leads from one to the other.
        int found = FindNumber(lists_.bouquetChannels, lists_.bouquetKeys[*bouquetKey].number);
        if (found >= 0) bouquetChannel = found;
    }
    SelectBouquetChannel(bouquetChannel);
    history.RecordCurrent(ChannelMode::Bouquets, selection_.bouquetChannel);
}

SwitchPlan ChannelDialogModel::PlanSwitch(ChannelMode mode, const ChannelHistory& history) const
{
    SwitchPlan plan;
    bool bouquets = mode == ChannelMode::Bouquets;
    plan.position = bouquets ? selection_.bouquetChannel : selection_.channel;
    int key = bouquets ? selection_.bouquetKey : selection_.serviceKey;
    if (plan.position < 0 || key < 0) return plan;
    plan.key = bouquets ? lists_.bouquetKeys[static_cast<size_t>(key)].text
                        : lists_.serviceKeys[static_cast<size_t>(key)];
    // The key is filled in for each outcome below, so a caller must go by `check`. Comparing
    // positions with the history works because both mode lists are sorted once, in the
    // constructor, and not refilled.
    if (plan.key.size() > kListTextRoom) {
        plan.check = SwitchCheck::KeyTooLong;
    } else if (plan.position == history.Current(mode)) {
        plan.check = SwitchCheck::AlreadyActive;
    } else {
        plan.check = SwitchCheck::Ok;
    }
    return plan;
}

PreviousCheck ChannelDialogModel::SelectPrevious(ChannelMode mode, const ChannelHistory& history)
{
    PreviousCheck check = history.CheckPrevious(mode, ModeListSize(mode));
    // This only selects and leaves the history alone; the switch itself still has to be planned
    // and recorded.
    if (check == PreviousCheck::Ok) SelectInMode(mode, history.Previous(mode));
    return check;
}

std::optional<FavouriteAssignment> ChannelDialogModel::PlanFavourite(ChannelMode mode,
                                                                     int position) const
{
    bool bouquets = mode == ChannelMode::Bouquets;
    int key = bouquets ? selection_.bouquetKey : selection_.serviceKey;
    int named = bouquets ? selection_.bouquetOrder : selection_.providerChannel;
    if (key < 0 || named < 0) return std::nullopt;
    FavouriteAssignment assignment;
    assignment.position = position;
    assignment.key = bouquets ? lists_.bouquetKeys[static_cast<size_t>(key)].text
                              : lists_.serviceKeys[static_cast<size_t>(key)];
    // An overlong key is refused while an overlong name is cut: a shortened key would no longer be
    // the service's key line, but a shortened name can still be shown.
    if (assignment.key.empty() || assignment.key.size() > kListTextRoom) return std::nullopt;
    assignment.name = bouquets ? lists_.bouquetOrder[static_cast<size_t>(named)].text
                               : lists_.providerChannels[static_cast<size_t>(named)].text;
    if (assignment.name.size() > kListTextRoom) assignment.name.resize(kListTextRoom);
    assignment.menuText = FavouriteMenuText(position, assignment.name);
    // Position 5 gives menu id 4020 and the label "F5", without the leading zero of the menu text.
    assignment.menuId = kFavouriteMenuBase + position;
    assignment.label = "F" + std::to_string(position);
    return assignment;
}

}  // namespace satlyx::viewer
