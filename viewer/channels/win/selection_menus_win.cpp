// The audio and sub-service menus of the context menu and their commands.

#include "viewer/channels/win/selection_menus_win.h"

#include <cstdio>
#include <optional>
#include <string>

#include "viewer/channels/audio_menu.h"
#include "viewer/channels/channel_dialog_model.h"
#include "viewer/channels/sub_services.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/receiver/power_commands.h"
#include "viewer/receiver/receiver_text.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/status_bar_win.h"
#include "viewer/shell/win/sync_dialog_win.h"

namespace satlyx::viewer {

namespace {

// GetSubMenu takes zero-based positions that count plain entries and separators too, so an entry
// added or removed above these two submenus in the context menu means changing both numbers.
constexpr int kAudioMenuPosition = 10;
constexpr int kSubServiceMenuPosition = 11;
constexpr int kTextNotAvailable = 15;
constexpr int kTextNoSubServices = 23;
constexpr int kMessageDolbyDigital = 16;
constexpr int kAudioPidPart = 8;
constexpr char kUnknownEntry[] = "- ? -";

// The function's static model lasts for the whole run. A menu command arrives long after the menu
// was built, and OnAudioCommand must find the same entries that BuildAudioMenu put in place.
AudioMenu& TheAudioMenu()
{
    static AudioMenu menu;
    return menu;
}

SubServiceMenu& TheSubServiceMenu()
{
    static SubServiceMenu menu;
    return menu;
}

// A text that cannot be loaded becomes an empty string, so the menu still gets its grayed entry,
// only without a caption.
std::string StringTableText(int id)
{
    return LoadText(id).value_or(std::string());
}

// A submenu of the context menu, emptied; its entries carry the program's own check mark.
struct SelectionMenu {
    // Null when there is no context menu or no submenu at the position; both Show functions then
    // return without drawing, while the model keeps its new state.
    HMENU handle = nullptr;
    HBITMAP checkMark = nullptr;
};

SelectionMenu EmptySubmenuAt(const ChannelsContext& channels, int position)
{
    // Loaded on the first call and shared by both menus from then on. Windows does not free such
    // bitmaps along with a menu, and entries refer to the handle, so it must stay valid as long as
    // the menus do.
    static HBITMAP checkMark =
        ::LoadBitmapA(channels.programInstance, MAKEINTRESOURCEA(IDB_CHECK_MARK));
    HMENU menu = channels.ContextMenu ? ::GetSubMenu(channels.ContextMenu, position) : nullptr;
    // Removing the entry at position 0 until none is left keeps the submenu's own handle attached
    // to the context menu. GetMenuItemCount gives -1 on failure, which also ends the loop.
    if (menu) {
        while (::GetMenuItemCount(menu) > 0) ::DeleteMenu(menu, 0, MF_BYPOSITION);
    }
    return {menu, checkMark};
}

void AddEntry(const SelectionMenu& menu, int command, const std::string& text, bool grayed,
              bool checked)
{
    // A grayed entry cannot be chosen and sends no command. That is why the placeholder texts can
    // use the first audio or sub-service command number without reaching the command handlers.
    UINT flags = MF_STRING | (grayed ? MF_GRAYED : 0u) | (checked ? MF_CHECKED : 0u);
    ::AppendMenuA(menu.handle, flags, static_cast<UINT_PTR>(command), text.c_str());
    ::SetMenuItemBitmaps(menu.handle, static_cast<UINT>(command), MF_BYCOMMAND, nullptr,
                         menu.checkMark);
}

// Draws the model as it stands and asks the receiver nothing, so it can also be called just to
// move the check mark after Accept.
void ShowAudioMenu(const ChannelsContext& channels, const AudioMenu& model)
{
    SelectionMenu menu = EmptySubmenuAt(channels, kAudioMenuPosition);
    if (!menu.handle) return;
    switch (model.Kind()) {
        case AudioMenuKind::Unavailable:
            AddEntry(menu, IDM_AUDIO_FIRST, StringTableText(kTextNotAvailable), true, false);
            return;
        case AudioMenuKind::NoTracks:
            AddEntry(menu, IDM_AUDIO_FIRST, kUnknownEntry, true, false);
            return;
        case AudioMenuKind::Tracks:
            for (const AudioMenuEntry& entry : model.Entries())
                AddEntry(menu, entry.command, entry.text, entry.grayed, entry.checked);
            return;
    }
}

void ShowSubServiceMenu(const ChannelsContext& channels, const SubServiceMenu& model)
{
    SelectionMenu menu = EmptySubmenuAt(channels, kSubServiceMenuPosition);
    if (!menu.handle) return;
    switch (model.Kind()) {
        case SubServiceMenuKind::Initial:
            AddEntry(menu, IDM_SUBSERVICE_FIRST, kUnknownEntry, true, false);
            return;
        case SubServiceMenuKind::Unavailable:
            AddEntry(menu, IDM_SUBSERVICE_FIRST, StringTableText(kTextNotAvailable), true, false);
            return;
        case SubServiceMenuKind::None:
            AddEntry(menu, IDM_SUBSERVICE_FIRST, StringTableText(kTextNoSubServices), true, false);
            return;
        case SubServiceMenuKind::Entries:
            // Sub-service entries carry no mark of their own: the one whose command equals
            // Checked() gets it, so Accept followed by a redraw is enough to move it.
            for (const SubServiceEntry& entry : model.Entries())
                AddEntry(menu, entry.command, entry.name, false, model.Checked() == entry.command);
            return;
    }
}

// nullopt means that no reply came, while an empty string is a reply without text; callers treat
// the two differently. The text is copied because the reply object ends with this function.
std::optional<std::string> ReplyText(const ChannelsContext& channels, RequestKind kind,
                                     std::string_view argument = {})
{
    auto reply = channels.receiver.SendReceiverRequest(kind, argument);
    if (!reply) return std::nullopt;
    return std::string(reply->Text());
}

bool TransponderChannelPlays()
{
    return AnyPidSet(CurrentTransponderPids());
}

}  // namespace

void BuildAudioMenu(bool unavailable, HWND owner, const ChannelsContext& channels)
{
    AudioMenu& model = TheAudioMenu();
    bool dolbyPlays = false;
    if (unavailable) {
        model.ShowUnavailable();
    } else {
        // Without a reply the model gets an empty track list, so the tracks of the service before
        // do not stay in the menu.
        std::optional<std::string> page = ReplyText(channels, RequestKind::SelectAudio);
        dolbyPlays = model.ShowTracks(page ? ParseAudioTracks(*page) : std::vector<AudioTrack>{},
                                      channels.streamInfo.AudioPid);
    }
    ShowAudioMenu(channels, model);
    // Asked for only after the menu is filled, so the menu already matches the model while the
    // message is up.
    if (dolbyPlays) ShowMessage(owner, kMessageDolbyDigital, kMessageCaption, kStyleWarning);
}

void RebuildSubServiceMenu(const ChannelsContext& channels)
{
    SubServiceMenu& model = TheSubServiceMenu();
    // This case is settled without a request. The wider test in TransponderChannelPlays follows
    // only after the EIT reply, so in that case a silent receiver leaves the menu unchanged.
    if (BothPidsSet(CurrentTransponderPids())) {
        model.ShowUnavailable();
    } else {
        std::optional<std::string> eit = ReplyText(channels, RequestKind::CurrentEit);
        // Leaves before both the model and the menu are touched, so the two still agree with each
        // other.
        if (!eit) return;
        if (TransponderChannelPlays()) {
            model.ShowUnavailable();
        } else {
            std::string text = DecodeReceiverText(*eit);
            // A missing CurrentService reply is handed on as nullopt instead of ending the
            // rebuild; the entries from the EIT are shown all the same.
            model.ShowEntries(ParseSubServices(text, channels.streamInfo.Reference),
                              ReplyText(channels, RequestKind::CurrentService));
        }
    }
    ShowSubServiceMenu(channels, model);
}

void RebuildAudioMenu(HWND owner, const ChannelsContext& channels)
{
    // The sub-service menu is rebuilt as it opens: reading it here as well would double the
    // requests of every switch.
    BuildAudioMenu(TransponderChannelPlays(), owner, channels);
}

void OnAudioCommand(HWND, const ChannelsContext& channels, int command)
{
    AudioMenu& model = TheAudioMenu();
    std::optional<uint32_t> pid = model.PlanCommand(command);
    if (!pid) return;
    OpenSyncDialog();
    StopAndWait();
    std::optional<std::string> reply =
        ReplyText(channels, RequestKind::SetAudio, FormatAudioPidArgument(static_cast<int>(*pid)));
    // Runs whether or not the receiver accepted the track, since playback was stopped for the
    // request and has to go on after a refusal too.
    Playback().Run();
    CloseSyncDialog();
    // The mark moves only once the receiver took the track, so it never names one not playing.
    if (!SwitchAccepted(reply)) return;
    model.Accept(command);
    ShowAudioMenu(channels, model);
    // At least four hexadecimal digits: a PID of 101 gives " AudioPid: 0x0065". Even eight digits
    // need only 22 bytes with the terminator.
    char text[32];
    std::snprintf(text, sizeof text, " AudioPid: 0x%.4X", *pid);
    SetStatusBarText(kAudioPidPart, text);
}

void OnSubServiceCommand(HWND owner, const ChannelsContext& channels, int command)
{
    SubServiceMenu& model = TheSubServiceMenu();
    std::optional<std::string> reference = model.PlanCommand(command);
    if (!reference) return;
    OpenSyncDialog();
    StopAndWait();
    // The result is only remembered here. Unlike an audio switch, the graph is rebuilt and the
    // display refreshed after a refusal as well, so there is no early return once playback has
    // been stopped.
    bool accepted = SwitchAccepted(ReplyText(channels, RequestKind::ZapToPath, *reference));
    RebuildPlaybackGraph(channels.mainWindow);
    Playback().Run();
    CloseSyncDialog();
    RestoreVolume();
    RefreshServiceDisplay();
    // After a refusal the mark stays on the old entry, and the redraw below shows the model
    // unchanged.
    if (accepted) model.Accept(command);
    ShowSubServiceMenu(channels, model);
    // Last, because the tracks belong to the service now playing and BuildAudioMenu compares them
    // with streamInfo.AudioPid, which has to be up to date by then.
    BuildAudioMenu(TransponderChannelPlays(), owner, channels);
}

}  // namespace satlyx::viewer
