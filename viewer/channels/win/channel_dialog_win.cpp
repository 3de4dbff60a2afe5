/*
 * Runs the modal channel dialog: its controls show a ChannelDialogModel, and user actions go back
 * into that model. On opening, the lists are loaded, the model is built and the current service is
 * selected; if loading fails, the dialog ends at once. A changed selection updates the model
 * first, after which all selections are drawn again from it. Switching and assigning favourites
 * act on a plan made by the model, for the mode given by the bouquet check box. The switch history
 * outlives the dialog, while the settings go to storage when it closes and whenever a favourite is
 * assigned.
 */
#include "viewer/channels/win/channel_dialog_win.h"

#include <commctrl.h>

#include <memory>
#include <string>

#include "viewer/channels/channel_dialog_model.h"
#include "viewer/channels/channel_list_loading.h"
#include "viewer/channels/win/channel_switch_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/settings/settings_persistence.h"
#include "viewer/shell/win/dialog_controls_win.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/messages_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kMessageFavouriteAssigned = 22;
constexpr int kMessageNoPreviousChannel = 202;
constexpr int kMessageChannelActive = 203;

// The two groups take turns on screen: ApplyMode shows one and hides the other. The hidden key
// lists belong to neither.
constexpr int kWholeListControls[] = {IDC_CHANNEL_PROVIDERS, IDC_CHANNEL_PROVIDER_CHANNELS,
                                      IDC_CHANNEL_ALL};
constexpr int kBouquetControls[] = {IDC_CHANNEL_BOUQUETS, IDC_CHANNEL_BOUQUET_ORDER,
                                    IDC_CHANNEL_BOUQUET_ALL};

// Previous-channel memory for the whole run, across openings of the dialog.
ChannelHistory& History()
{
    // A static rather than a member of the dialog state, which is built anew at each opening and
    // would forget the previous channel.
    static ChannelHistory history;
    return history;
}

// Lives on the stack of ShowChannelDialog for one opening. The context is held by reference and
// must outlast the dialog.
struct ChannelDialogState {
    const ChannelsContext& channels;
    FavouriteMenuEntrySetter setFavouriteMenuEntry = nullptr;
    // Null until the lists are loaded; the dialog procedure passes no command on before that.
    std::unique_ptr<ChannelDialogModel> model;
    HWND tooltip = nullptr;
};

// The check box itself is asked each time, so the mode can't drift from what the user sees.
ChannelMode Mode(HWND dialog)
{
    return IsChecked(dialog, IDC_CHANNEL_USER_BOUQUETS) ? ChannelMode::Bouquets
                                                      : ChannelMode::WholeList;
}

void FillCombo(HWND dialog, int id, const std::vector<ListEntry>& entries)
{
    HWND combo = ::GetDlgItem(dialog, id);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const ListEntry& entry : entries) {
        // The number is attached at the index the combo box reports, not at a count kept here.
        // Selections go by position, though, so the combo box has to keep the order of the model's
        // lists.
        LRESULT index =
            ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), entry.number);
    }
}

// Fills a list box from any kind of entry; `textOf` gives the entry's string, whose pointer needs
// to hold only for the one message.
template <typename Entries, typename TextOf>
void FillHiddenList(HWND dialog, int id, const Entries& entries, TextOf textOf)
{
    HWND list = ::GetDlgItem(dialog, id);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const auto& entry : entries)
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(textOf(entry).c_str()));
}

// A position of -1 clears the selection. Setting it from code sends no CBN_SELCHANGE, so ShowModel
// can be called from the selection handler without setting it off again.
void Select(HWND dialog, int id, int position, bool listBox = false)
{
    ::SendDlgItemMessageA(dialog, id, listBox ? LB_SETCURSEL : CB_SETCURSEL,
                          static_cast<WPARAM>(position), 0);
}

// The model's lists of the groups and every selection, into the controls.
void ShowModel(HWND dialog, const ChannelDialogModel& model)
{
    const ChannelDialogLists& lists = model.Lists();
    const ChannelDialogSelection& selected = model.Selection();
    // These two lists depend on the chosen provider and bouquet, so they are filled again each
    // time. That has to come before the selections below, because emptying a combo box drops its
    // selection.
    FillCombo(dialog, IDC_CHANNEL_PROVIDER_CHANNELS, lists.providerChannels);
    FillCombo(dialog, IDC_CHANNEL_BOUQUET_ORDER, lists.bouquetOrder);
    Select(dialog, IDC_CHANNEL_PROVIDERS, selected.provider);
    Select(dialog, IDC_CHANNEL_PROVIDER_CHANNELS, selected.providerChannel);
    Select(dialog, IDC_CHANNEL_ALL, selected.channel);
    Select(dialog, IDC_CHANNEL_KEYS, selected.serviceKey, true);
    Select(dialog, IDC_CHANNEL_BOUQUETS, selected.bouquet);
    Select(dialog, IDC_CHANNEL_BOUQUET_ORDER, selected.bouquetOrder);
    Select(dialog, IDC_CHANNEL_BOUQUET_ALL, selected.bouquetChannel);
    Select(dialog, IDC_CHANNEL_BOUQUET_KEYS, selected.bouquetKey, true);
}

// Fills the lists that stay the same while the dialog is open, so once is enough; the two
// dependent ones are left to ShowModel.
void FillLists(HWND dialog, const ChannelDialogModel& model)
{
    const ChannelDialogLists& lists = model.Lists();
    FillCombo(dialog, IDC_CHANNEL_PROVIDERS, lists.providers);
    FillCombo(dialog, IDC_CHANNEL_ALL, lists.channels);
    FillHiddenList(dialog, IDC_CHANNEL_KEYS, lists.serviceKeys,
                   [](const std::string& key) -> const std::string& { return key; });
    // Bouquets are bare names without a number, so FillCombo, which attaches one, doesn't fit.
    HWND bouquets = ::GetDlgItem(dialog, IDC_CHANNEL_BOUQUETS);
    ::SendMessageA(bouquets, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : lists.bouquets)
        ::SendMessageA(bouquets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    FillCombo(dialog, IDC_CHANNEL_BOUQUET_ALL, lists.bouquetChannels);
    FillHiddenList(dialog, IDC_CHANNEL_BOUQUET_KEYS, lists.bouquetKeys,
                   [](const ListEntry& key) -> const std::string& { return key.text; });
}

void ApplyMode(HWND dialog, ViewerSettings& settings)
{
    bool bouquets = IsChecked(dialog, IDC_CHANNEL_USER_BOUQUETS);
    // Changes the setting in memory; CloseChannelDialog is what writes it to storage.
    settings.UserBouquets.Set(bouquets);
    for (int id : kWholeListControls) ::ShowWindow(::GetDlgItem(dialog, id), bouquets ? SW_HIDE : SW_SHOW);
    for (int id : kBouquetControls) ::ShowWindow(::GetDlgItem(dialog, id), bouquets ? SW_SHOW : SW_HIDE);
}

void CreateFavouriteTooltips(HWND dialog, ChannelDialogState& state)
{
    // Owned by the dialog, so Windows destroys it along with the dialog.
    state.tooltip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                      WS_POPUP | TTS_BALLOON | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                      nullptr, nullptr);
    if (!state.tooltip) return;
    const ViewerSettings& settings = state.channels.settings;
    // Positions count from one, the settings from zero, and the buttons lie two ids apart:
    // favourite 3 has its name at index 2 and its button at base + 6.
    for (int n = 1; n <= kFavoriteCount; ++n) {
        HWND button = ::GetDlgItem(dialog, IDC_CHANNEL_FAVORITE_BASE + 2 * n);
        std::string name(TextOf(settings.FavoriteName[static_cast<size_t>(n - 1)]));
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        // Lets the tooltip watch the button's mouse messages itself, so the dialog procedure
        // needn't relay them.
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = button;
        // The window and this id together identify the tool. UpdateFavouriteTooltip must use the
        // same pair, or its new text reaches no tool.
        tool.uId = 1;
        ::GetClientRect(button, &tool.rect);
        // A local string is enough, since the tooltip control keeps its own copy of the text.
        tool.lpszText = name.data();
        ::SendMessageA(state.tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Takes the name by value because the tool structure wants a writable character pointer.
void UpdateFavouriteTooltip(HWND dialog, const ChannelDialogState& state, int position,
                            std::string name)
{
    if (!state.tooltip) return;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = ::GetDlgItem(dialog, IDC_CHANNEL_FAVORITE_BASE + 2 * position);
    tool.uId = 1;
    tool.lpszText = name.data();
    ::SendMessageA(state.tooltip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

// The mode check box: bouquet mode only while bouquets were read; then the mode follows it.
void ApplyInitialMode(HWND dialog, ViewerSettings& settings, int bouquetCount)
{
    HWND box = ::GetDlgItem(dialog, IDC_CHANNEL_USER_BOUQUETS);
    // If bouquet mode was saved but no bouquets were read, the box stays unchecked and disabled,
    // and ApplyMode below turns the setting off.
    if (settings.UserBouquets.on) {
        if (bouquetCount > 0)
            ::CheckDlgButton(dialog, IDC_CHANNEL_USER_BOUQUETS, BST_CHECKED);
        else
            ::EnableWindow(box, FALSE);
    } else if (bouquetCount == 0) {
        ::EnableWindow(box, FALSE);
    }
    // Called directly because checking the box from code sends no click that would lead to it.
    ApplyMode(dialog, settings);
}

void CloseChannelDialog(HWND dialog, const ChannelsContext& channels)
{
    // The boxes are read while the dialog still exists, and both settings are set before the write
    // that stores them.
    channels.settings.CloseAfterZap.Set(IsChecked(dialog, IDC_CHANNEL_CLOSE_AFTER_ZAP));
    channels.settings.UserBouquets.Set(IsChecked(dialog, IDC_CHANNEL_USER_BOUQUETS));
    channels.persistence.Write(channels.settings, kChannelDialogValues);
    ::EndDialog(dialog, 0);
}

// Returns false when there are no usable lists; the caller then ends the dialog directly, without
// CloseChannelDialog, so no settings are written.
bool OpenChannelDialog(HWND dialog, ChannelDialogState& state)
{
    const ChannelsContext& channels = state.channels;
    CreateFavouriteTooltips(dialog, state);
    CenterOverOwner(dialog, channels.mainWindow);
    ApplyButtonRegions(IDD_CHANNELS, dialog);
    if (channels.settings.CloseAfterZap.on)
        ::CheckDlgButton(dialog, IDC_CHANNEL_CLOSE_AFTER_ZAP, BST_CHECKED);

    WorkingFolderCache cache;
    FetchReceiverFile fetch = [&channels](std::string_view path) -> std::optional<std::string> {
        auto reply = channels.receiver.SendReceiverRequest(RequestKind::GetFile, path);
        if (!reply) return std::nullopt;
        // Copied out because the reply is gone when the lambda returns.
        return std::string(reply->Text());
    };
    ChannelListsLoad load = LoadChannelDialogLists(fetch, cache);
    // Runs before the test for usable lists, so that the user learns why the dialog closes, and
    // also sees messages that come with a load that worked.
    for (const ListMessage& message : load.messages) {
        ShowMessage(channels.mainWindow, message.id, kMessageCaption,
                    message.icon == MessageIcon::Warning ? kStyleWarning : kStyleInformation);
    }
    if (!load.usable) return false;

    state.model = std::make_unique<ChannelDialogModel>(load.lists);
    FillLists(dialog, *state.model);
    // The order matters: the lists are filled, the model picks the service now being shown, and
    // ShowModel then puts that choice into the controls. Selecting in a list not yet filled would
    // have no effect.
    state.model->SelectCurrentService(channels.streamInfo.Reference, History());
    ShowModel(dialog, *state.model);
    ApplyInitialMode(dialog, channels.settings, load.lists.bouquetCount);
    if (channels.options.AlternativeAudioDecoder)
        ::CheckDlgButton(dialog, IDC_CHANNEL_ALT_AUDIO, BST_CHECKED);
    return true;
}

void SwitchChannel(HWND dialog, ChannelDialogState& state)
{
    // Read once, so that the plan and the history entry belong to the same mode.
    ChannelMode mode = Mode(dialog);
    SwitchPlan plan = state.model->PlanSwitch(mode, History());
    if (plan.check == SwitchCheck::AlreadyActive) {
        ShowMessage(dialog, kMessageChannelActive, kMessageCaption, kStyleInformation);
        return;
    }
    // Any other outcome ends quietly, with the dialog still visible.
    if (plan.check != SwitchCheck::Ok) return;
    // The history moves on only when the receiver accepted the switch; after a refusal the earlier
    // channel remains the current one.
    if (RunChannelSwitch(dialog, state.channels, plan.key, IsChecked(dialog, IDC_CHANNEL_ALT_AUDIO)))
        History().RecordSwitch(mode, plan.position);
    // RunChannelSwitch leaves the dialog hidden, so it must be either closed or shown again here,
    // whether or not the switch was accepted.
    if (IsChecked(dialog, IDC_CHANNEL_CLOSE_AFTER_ZAP)) {
        ::SetForegroundWindow(state.channels.mainWindow);
        CloseChannelDialog(dialog, state.channels);
    } else {
        ::ShowWindow(dialog, SW_SHOW);
    }
}

void SwitchToPrevious(HWND dialog, ChannelDialogState& state)
{
    // On Ok the model already has the previous channel selected. SwitchChannel then plans from
    // that selection like any other switch and also records it, so nothing is recorded here.
    switch (state.model->SelectPrevious(Mode(dialog), History())) {
        case PreviousCheck::NoSwitchYet:
            ShowMessage(dialog, kMessageNoPreviousChannel, kMessageCaption, kStyleInformation);
            return;
        case PreviousCheck::AlreadyActive:
            ShowMessage(dialog, kMessageChannelActive, kMessageCaption, kStyleInformation);
            return;
        case PreviousCheck::Ok:
            ShowModel(dialog, *state.model);
            SwitchChannel(dialog, state);
            return;
    }
}

void AssignFavourite(HWND dialog, ChannelDialogState& state, int position)
{
    auto plan = state.model->PlanFavourite(Mode(dialog), position);
    // Without a plan nothing is touched: settings, menu and tooltip keep the old favourite.
    if (!plan) return;
    const ChannelsContext& channels = state.channels;
    auto index = static_cast<size_t>(position - 1);
    // Key and name go into the settings first, since WriteFavorite below stores what it finds
    // there. The message comes last, when menu, tooltip and storage are up to date.
    SetText(channels.settings.FavoriteData[index], plan->key);
    SetText(channels.settings.FavoriteName[index], plan->name);
    state.setFavouriteMenuEntry(plan->menuId, plan->menuText);
    UpdateFavouriteTooltip(dialog, state, position, plan->name);
    channels.persistence.WriteFavorite(channels.settings, position);
    ShowMessageWithArg(dialog, kMessageFavouriteAssigned, kMessageCaption, kStyleInformation,
                       MessageArgument(plan->label));
}

void OnSelectionChange(HWND dialog, ChannelDialogState& state, int id)
{
    // Gives -1 when nothing is selected. It is asked of whatever control sent the notification,
    // and ids not listed below drop the answer.
    auto position = static_cast<int>(::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
    ChannelDialogModel& model = *state.model;
    switch (id) {
        case IDC_CHANNEL_PROVIDERS: model.SelectProvider(position); break;
        case IDC_CHANNEL_PROVIDER_CHANNELS: model.SelectProviderChannel(position); break;
        case IDC_CHANNEL_ALL: model.SelectChannel(position); break;
        case IDC_CHANNEL_BOUQUETS: model.SelectBouquet(position); break;
        case IDC_CHANNEL_BOUQUET_ORDER: model.SelectBouquetOrder(position); break;
        case IDC_CHANNEL_BOUQUET_ALL: model.SelectBouquetChannel(position); break;
        default: return;
    }
    // One choice can move others, such as the channel list of a newly picked provider, so the
    // whole model is shown again and not just this control.
    ShowModel(dialog, model);
}

void OnCommand(HWND dialog, ChannelDialogState& state, int id, int code)
{
    // List boxes use the same code value for their own selection change; OnSelectionChange ignores
    // ids it doesn't know.
    if (code == CBN_SELCHANGE) {
        OnSelectionChange(dialog, state, id);
        return;
    }
    // Only BN_CLICKED: a double click on a picture button adds BN_DOUBLECLICKED, which would
    // act a second time.
    if (code != BN_CLICKED) return;
    // The favourite buttons sit at even distances from the base: base + 6 is position 3. An odd
    // distance falls through to the switch below.
    if (id >= IDC_CHANNEL_FAVORITE_FIRST && id <= IDC_CHANNEL_FAVORITE_LAST &&
        (id - IDC_CHANNEL_FAVORITE_BASE) % 2 == 0) {
        AssignFavourite(dialog, state, (id - IDC_CHANNEL_FAVORITE_BASE) / 2);
        return;
    }
    switch (id) {
        case IDC_CHANNEL_USER_BOUQUETS: ApplyMode(dialog, state.channels.settings); break;
        case IDC_CHANNEL_SWITCH: SwitchChannel(dialog, state); break;
        case IDC_CHANNEL_PREVIOUS: SwitchToPrevious(dialog, state); break;
        // Posted as a system command, so the button closes the dialog the same way as its system
        // menu does, after this handler has returned.
        case IDC_CHANNEL_CLOSE: ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        // Escape arrives here as well, since the dialog manager sends it as a click on IDCANCEL.
        case IDCANCEL: CloseChannelDialog(dialog, state.channels); break;
        default: break;
    }
}

INT_PTR CALLBACK ChannelDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state comes in with WM_INITDIALOG. Some messages, WM_SETFONT for one, arrive earlier and
    // find none, so they are left to the default handling.
    auto* state = DialogState<ChannelDialogState>(dialog, message, lParam);
    if (!state) return FALSE;
    if (message == WM_INITDIALOG) {
        // Lists that cannot be had close the dialog as soon as it opens.
        if (!OpenChannelDialog(dialog, *state)) ::EndDialog(dialog, 0);
        // TRUE lets Windows put the focus on the first control.
        return TRUE;
    }
    // Tested before the commands and without asking for the model, so the dialog can be closed
    // even when no lists are there.
    if (IsCloseRequest(message, wParam)) {
        CloseChannelDialog(dialog, state->channels);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        // A message box shown while the lists load runs its own message loop, so commands can come
        // in before the model exists; they are dropped.
        if (state->model) OnCommand(dialog, *state, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void ShowChannelDialog(HWND owner, const ChannelsContext& channels,
                       FavouriteMenuEntrySetter setFavouriteMenuEntry)
{
    // A local is enough for the state: the call below returns only after the dialog has ended, so
    // the pointer handed to it stays valid throughout.
    ChannelDialogState state{channels, setFavouriteMenuEntry, nullptr, nullptr};
    ::DialogBoxParamA(channels.ResourceModule, MAKEINTRESOURCEA(IDD_CHANNELS), owner,
                      ChannelDialogProc, reinterpret_cast<LPARAM>(&state));
}

}  // namespace satlyx::viewer
