// The transponder dialog (dialog 9): the TV services of the current transponder, played by
// handing the capture filter their PIDs, without a request to the receiver.

#include <windows.h>

#include <memory>
#include <string>

#include "viewer/channels/transponder_channels.h"
#include "viewer/channels/win/selection_menus_win.h"
#include "viewer/channels/win/transponder_dialog_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/dialog_controls_win.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/sync_dialog_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kMessageNoPreviousChannel = 202;
constexpr int kMessageChannelActive = 203;
// Every call to History() here passes this one mode. Using another in a single place would record
// a switch in one set of slots and check it in another.
constexpr ChannelMode kSlots = ChannelMode::WholeList;

// The transponder's own previous-channel memory (positions in 1001), for the whole run.
ChannelHistory& History()
{
    static ChannelHistory history;
    return history;
}

// Lives on the stack of ShowTransponderDialog, which stays there while the modal dialog runs. The
// lists are empty until OpenTransponderDialog fills them; after that the handlers only read them.
struct TransponderDialogState {
    const ChannelsContext& channels;
    TransponderLists lists;
};

// The number is attached at the index LB_ADDSTRING returns, which is where the list box really put
// the text.
void AddListEntry(HWND dialog, int id, const std::string& text, LPARAM number)
{
    LRESULT index = ::SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(text.c_str()));
    ::SendDlgItemMessageA(dialog, id, LB_SETITEMDATA, static_cast<WPARAM>(index), number);
}

// Fills the visible names and three parallel hidden lists. Later code uses a row index directly as
// an index into TransponderLists, so the controls have to keep the order of insertion; a sorting
// style in the template would pair names with the wrong PIDs.
void FillLists(HWND dialog, const TransponderLists& lists)
{
    HWND names = ::GetDlgItem(dialog, IDC_TRANSPONDER_NAMES);
    for (const ListEntry& entry : lists.names) {
        LRESULT index =
            ::SendMessageA(names, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
        ::SendMessageA(names, CB_SETITEMDATA, static_cast<WPARAM>(index), entry.number);
    }
    // One index runs through all three vectors, so videoPids and audioPids must be at least as
    // long as keys.
    for (size_t k = 0; k < lists.keys.size(); ++k) {
        AddListEntry(dialog, IDC_TRANSPONDER_KEYS, lists.keys[k], static_cast<LPARAM>(k));
        AddListEntry(dialog, IDC_TRANSPONDER_VIDEO_PIDS, PidText(lists.videoPids[k]),
                     lists.videoPids[k]);
        AddListEntry(dialog, IDC_TRANSPONDER_AUDIO_PIDS, PidText(lists.audioPids[k]),
                     lists.audioPids[k]);
    }
}

// CB_GETCURSEL gives -1 when nothing is selected, so callers must allow for a negative position.
int SelectedName(HWND dialog)
{
    return static_cast<int>(::SendDlgItemMessageA(dialog, IDC_TRANSPONDER_NAMES, CB_GETCURSEL, 0, 0));
}

// The hidden lists follow the name: each selects the position the name carries.
void OnNameSelected(HWND dialog, const TransponderLists& lists)
{
    int position = SelectedName(dialog);
    if (position < 0 || static_cast<size_t>(position) >= lists.names.size()) return;
    // The name's place in the combo box and its row in the hidden lists may differ. If the third
    // name carries number 7, position 2 selects row 7 in each of the three lists.
    auto k = static_cast<WPARAM>(lists.names[static_cast<size_t>(position)].number);
    for (int id : {IDC_TRANSPONDER_KEYS, IDC_TRANSPONDER_VIDEO_PIDS, IDC_TRANSPONDER_AUDIO_PIDS})
        ::SendDlgItemMessageA(dialog, id, LB_SETCURSEL, k, 0);
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so the hidden lists have to be moved by hand here. Setting
// the selection directly elsewhere would leave them on the old channel.
void SelectName(HWND dialog, const TransponderLists& lists, int position)
{
    ::SendDlgItemMessageA(dialog, IDC_TRANSPONDER_NAMES, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    OnNameSelected(dialog, lists);
}

// Loads the lists, then fills the controls, and returns false when there is nothing usable to
// show; the dialog procedure then ends the dialog. The state's lists are replaced only after a
// usable load.
bool OpenTransponderDialog(HWND dialog, TransponderDialogState& state)
{
    const ChannelsContext& channels = state.channels;
    CenterOverOwner(dialog, channels.mainWindow);
    ApplyButtonRegions(IDD_TRANSPONDER, dialog);

    // A new cache for each opening, so nothing it holds is carried over to the next time the
    // dialog opens.
    WorkingFolderCache cache;
    FetchReceiverFile fetchFile = [&channels](std::string_view path) -> std::optional<std::string> {
        auto reply = channels.receiver.SendReceiverRequest(RequestKind::GetFile, path);
        if (!reply) return std::nullopt;
        return std::string(reply->Text());
    };
    auto fetchTransponder = [&channels]() -> std::optional<std::string> {
        auto reply = channels.receiver.SendReceiverRequest(RequestKind::TransponderServices);
        if (!reply) return std::nullopt;
        return std::string(reply->Text());
    };
    TransponderLoad load =
        LoadTransponderLists(fetchFile, fetchTransponder, cache, channels.streamInfo.Reference);
    // Shown before the result is checked, because a load can bring messages and still be usable.
    for (const ListMessage& message : load.messages) {
        ShowMessage(channels.mainWindow, message.id, kMessageCaption,
                    message.icon == MessageIcon::Warning ? kStyleWarning : kStyleInformation);
    }
    if (!load.usable) {
        ShowMessage(channels.mainWindow, kMessageTransponderListFailed, kMessageCaption,
                    kStyleWarning);
        return false;
    }
    state.lists = std::move(load.lists);
    FillLists(dialog, state.lists);
    SelectName(dialog, state.lists, state.lists.selected);
    // The history outlives the dialog, so each opening records the position selected now before
    // any switch is checked against it.
    History().RecordCurrent(kSlots, state.lists.selected);
    // The setting only gives the box its first state. SwitchTransponderChannel reads the box
    // itself, and a change made there is not written back to the settings.
    if (channels.settings.CloseAfterZap.on)
        ::CheckDlgButton(dialog, IDC_TRANSPONDER_CLOSE_AFTER_ZAP, BST_CHECKED);
    if (channels.options.AlternativeAudioDecoder)
        ::CheckDlgButton(dialog, IDC_TRANSPONDER_ALT_AUDIO, BST_CHECKED);
    return true;
}

// Plans first and acts after: each outcome but Ok returns before the PIDs, the history or playback
// are touched, with the dialog still visible. From there on the steps run to the end in a fixed
// order, without a way out between stopping and running.
void SwitchTransponderChannel(HWND dialog, TransponderDialogState& state)
{
    TransponderSwitchPlan plan = PlanTransponderSwitch(state.lists, SelectedName(dialog), History());
    switch (plan.check) {
        case TransponderSwitchCheck::NoSelection:
            return;
        case TransponderSwitchCheck::AlreadyActive:
            ShowMessage(dialog, kMessageChannelActive, kMessageCaption, kStyleInformation);
            return;
        case TransponderSwitchCheck::PidsUnknown:
            ShowMessage(dialog, kMessagePidsUnknown, kMessageCaption, kStyleWarning);
            return;
        case TransponderSwitchCheck::Ok:
            break;
    }
    const ChannelsContext& channels = state.channels;
    // Set before the restart because the capture parameter below is computed from these PIDs, and
    // the menus use them to tell that a transponder channel plays.
    CurrentTransponderPids() = {plan.videoPid, plan.audioPid};
    History().RecordSwitch(kSlots, plan.position);

    // Stop and Run pump this thread's messages: a close request or a graph event waits for the end.
    PlaybackRestart restart;
    ::ShowWindow(dialog, SW_HIDE);
    OpenSyncDialog();
    StopAndWait();
    // Stored before the graph is rebuilt, so that the choice is in the options when building
    // starts. Hiding the dialog does not change its check boxes, so they can still be read.
    channels.options.AlternativeAudioDecoder = IsChecked(dialog, IDC_TRANSPONDER_ALT_AUDIO);
    RebuildPlaybackGraph(dialog);
    // No request to the receiver: it keeps its tuning and the filter streams the other PIDs.
    Playback().SetCaptureParameter(capture_code::kForcedPids, ForcedPidsValue(CurrentTransponderPids()));
    // Comes after the forced PIDs are set on the rebuilt graph, so that it does not start without
    // them.
    Playback().Run();
    // True marks the audio menu as unavailable without a request: the receiver was told nothing of
    // this switch, so its audio page would not describe this channel.
    BuildAudioMenu(true, dialog, channels);
    CloseSyncDialog();
    RestoreVolume();

    // Reference, name and status texts come from the plan, since the receiver was not asked to
    // change service. Reference is also what LoadTransponderLists gets at the next opening.
    channels.streamInfo.Reference = plan.reference;
    channels.streamInfo.Name = plan.name;
    SetStatusBarText(0, plan.serviceText);
    SetStatusBarText(7, plan.videoText);
    SetStatusBarText(8, plan.audioText);
    restart.End();

    // The dialog was hidden for the restart, so it must either end here or be shown again.
    if (IsChecked(dialog, IDC_TRANSPONDER_CLOSE_AFTER_ZAP)) {
        ::SetForegroundWindow(channels.mainWindow);
        ::EndDialog(dialog, 0);
    } else {
        ::ShowWindow(dialog, SW_SHOW);
    }
}

void SwitchToPrevious(HWND dialog, TransponderDialogState& state)
{
    // The history lasts for the whole run while the lists are loaded at each opening, so the
    // present number of names is passed along for the check.
    switch (History().CheckPrevious(kSlots, static_cast<int>(state.lists.names.size()))) {
        case PreviousCheck::NoSwitchYet:
            ShowMessage(dialog, kMessageNoPreviousChannel, kMessageCaption, kStyleInformation);
            return;
        case PreviousCheck::AlreadyActive:
            ShowMessage(dialog, kMessageChannelActive, kMessageCaption, kStyleInformation);
            return;
        case PreviousCheck::Ok:
            // The combo box is moved first because SwitchTransponderChannel takes its target from
            // there. The way back thus passes the same checks as a normal switch, and if one of
            // them stops it, the previous channel stays selected.
            SelectName(dialog, state.lists, History().Previous(kSlots));
            SwitchTransponderChannel(dialog, state);
            return;
    }
}

INT_PTR CALLBACK TransponderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = DialogState<TransponderDialogState>(dialog, message, lParam);
    // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG brings the state
    // pointer; without a state they are left to the default handling.
    if (!state) return FALSE;
    if (message == WM_INITDIALOG) {
        // Ending the dialog while it is still being initialised closes it before it is shown, so
        // after a failed load the user sees only the messages.
        if (!OpenTransponderDialog(dialog, *state)) ::EndDialog(dialog, 0);
        return TRUE;
    }
    switch (message) {
        case WM_COMMAND:
            // Notification codes have a meaning only together with the kind of control, so the
            // code and the identifier are tested as a pair.
            if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == IDC_TRANSPONDER_NAMES) {
                OnNameSelected(dialog, state->lists);
                return TRUE;
            }
            // Only BN_CLICKED: a double click adds BN_DOUBLECLICKED, which would act again.
            if (HIWORD(wParam) != BN_CLICKED) return TRUE;
            switch (LOWORD(wParam)) {
                case IDC_TRANSPONDER_SWITCH: SwitchTransponderChannel(dialog, *state); break;
                case IDC_TRANSPONDER_PREVIOUS: SwitchToPrevious(dialog, *state); break;
                case IDC_TRANSPONDER_CLOSE:
                // The Escape key and the window's close command arrive as IDCANCEL with a high
                // word of 0, the value of BN_CLICKED, and so pass the test above.
                case IDCANCEL: ::EndDialog(dialog, 0); break;
                default: break;
            }
            return TRUE;
        default:
            break;
    }
    // WM_INITDIALOG and WM_COMMAND are answered above and do not get here; the skin handles the
    // remaining messages.
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void ShowTransponderDialog(HWND owner, const ChannelsContext& channels)
{
    TransponderDialogState state{channels, {}};
    ::DialogBoxParamA(channels.ResourceModule, MAKEINTRESOURCEA(IDD_TRANSPONDER), owner,
                      TransponderDialogProc, reinterpret_cast<LPARAM>(&state));
}

}  // namespace satlyx::viewer
