#pragma once
// The channel dialog's state and rules, apart from its window: the lists it shows in both modes,
// the selections that keep them consistent, the switch and previous-channel checks and the
// favourite assignment. The dialog procedure turns control messages into these calls and shows
// the resulting lists and selections.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/channels/channel_history.h"
#include "viewer/channels/channel_lists.h"

namespace satlyx::viewer {

// The dialog's lists, by the control that shows them. Positions are -1 when nothing is selected.
struct ChannelDialogLists {
    std::vector<ListEntry> providers;          // 1000, sorted
    std::vector<ListEntry> providerChannels;   // 1001, channels of the provider (service number)
    std::vector<ListEntry> channels;           // 1002, sorted
    std::vector<std::string> serviceKeys;      // 1003, hidden
    std::vector<std::string> bouquets;         // 1006
    std::vector<ListEntry> bouquetOrder;       // 1008, channels of the bouquet in bouquet order
    std::vector<ListEntry> bouquetChannels;    // 1009, sorted
    std::vector<ListEntry> bouquetKeys;        // 1010, hidden
};

struct ChannelDialogSelection {
    int provider = -1;
    int providerChannel = -1;
    int channel = -1;
    int serviceKey = -1;
    int bouquet = -1;
    int bouquetOrder = -1;
    int bouquetChannel = -1;
    int bouquetKey = -1;
};

enum class SwitchCheck {
    Ok,
    NoSelection,    // nothing selected, or no key line for it: nothing happens
    KeyTooLong,     // a key line longer than its field is not sent: nothing happens
    AlreadyActive,  // message 203
};

struct SwitchPlan {
    SwitchCheck check = SwitchCheck::NoSelection;
    int position = -1;    // in the mode's list (1002 or 1009)
    std::string key;      // the ServiceKey line to send
};

struct FavouriteAssignment {
    int position = 0;      // 1..12
    std::string key;       // FavoriteData
    std::string name;      // FavoriteName
    std::string menuText;  // "F05: name"
    int menuId = 0;        // 4015 + position
    std::string label;     // "F5", for message 22
};

inline constexpr int kFavouriteMenuBase = 4015;

// "F%.2d: %s".
std::string FavouriteMenuText(int position, std::string_view name);

// Whether the receiver accepted a switch request: a reply came and its status is 2xx. Only then
// does the history record the switch, so that "previous" never names a channel never shown.
bool SwitchAccepted(const std::optional<std::string>& reply);

class ChannelDialogModel {
   public:
    explicit ChannelDialogModel(const ChannelLists& lists);

    const ChannelDialogLists& Lists() const { return lists_; }
    const ChannelDialogSelection& Selection() const { return selection_; }

    // Opening: selects the service the receiver shows (its reference's long prefix in 1003 and
    // 1010, else the first entries) and records it as the current channel of both modes.
    void SelectCurrentService(std::string_view streamReference, ChannelHistory& history);

    // Selection changes of the lists; each keeps the lists of its mode consistent.
    void SelectProvider(int position);
    void SelectProviderChannel(int position);
    void SelectChannel(int position);
    void SelectBouquet(int position);
    void SelectBouquetOrder(int position);
    void SelectBouquetChannel(int position);
    // Selects a position of the mode's list (1002 or 1009) as a selection change.
    void SelectInMode(ChannelMode mode, int position);

    // What a press of the switch button does in `mode`.
    SwitchPlan PlanSwitch(ChannelMode mode, const ChannelHistory& history) const;
    // What a press of the previous-channel button does: on Ok the previous channel is selected
    // and the returned plan switches to it; otherwise the check's message (202 or 203).
    PreviousCheck SelectPrevious(ChannelMode mode, const ChannelHistory& history);
    // Favourite button n in `mode`; nullopt (nothing stored) without a selected key line or
    // with one longer than its field.
    std::optional<FavouriteAssignment> PlanFavourite(ChannelMode mode, int position) const;

    int ModeListSize(ChannelMode mode) const;

   private:
    void FillProviderChannels(uint32_t provider);
    void FillBouquetOrder(uint32_t bouquet);

    ChannelDialogLists lists_;
    ChannelDialogSelection selection_;
};

}  // namespace satlyx::viewer
