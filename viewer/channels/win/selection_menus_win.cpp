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
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kAudioMenuPosition = 10;
constexpr int kSubServiceMenuPosition = 11;
constexpr int kTextNotAvailable = 15;
constexpr int kTextNoSubServices = 23;
constexpr int kMessageDolbyDigital = 16;
constexpr int kAudioPidPart = 8;
constexpr char kUnknownEntry[] = "- ? -";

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

HMENU SubmenuAt(int position)
{
    HMENU context = Viewer().ContextMenu;
    return context ? ::GetSubMenu(context, position) : nullptr;
}

HBITMAP CheckMarkBitmap()
{
    static HBITMAP bitmap = ::LoadBitmapA(Viewer().programInstance, MAKEINTRESOURCEA(IDB_CHECK_MARK));
    return bitmap;
}

std::string StringTableText(int id)
{
    char text[256] = {};
    int length = ::LoadStringA(Viewer().ResourceModule, static_cast<UINT>(id), text, sizeof text);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

void Clear(HMENU menu)
{
    while (::GetMenuItemCount(menu) > 0) ::DeleteMenu(menu, 0, MF_BYPOSITION);
}

void AddEntry(HMENU menu, int command, const std::string& text, bool grayed, bool checked)
{
    UINT flags = MF_STRING | (grayed ? MF_GRAYED : 0u) | (checked ? MF_CHECKED : 0u);
    ::AppendMenuA(menu, flags, static_cast<UINT_PTR>(command), text.c_str());
    ::SetMenuItemBitmaps(menu, static_cast<UINT>(command), MF_BYCOMMAND, nullptr, CheckMarkBitmap());
}

void ShowAudioMenu(HMENU menu, const AudioMenu& model)
{
    Clear(menu);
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

void ShowSubServiceMenu(HMENU menu, const SubServiceMenu& model)
{
    Clear(menu);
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
            for (const SubServiceEntry& entry : model.Entries())
                AddEntry(menu, entry.command, entry.name, false, model.Checked() == entry.command);
            return;
    }
}

std::optional<std::string> ReplyText(RequestKind kind, std::string_view argument = {})
{
    auto reply = Viewer().receiver.SendReceiverRequest(kind, argument);
    if (!reply) return std::nullopt;
    return std::string(reply->Text());
}

bool TransponderChannelPlays()
{
    return AnyPidSet(CurrentTransponderPids());
}

}  // namespace

void BuildAudioMenu(bool unavailable, HWND owner)
{
    AudioMenu& model = TheAudioMenu();
    bool dolbyPlays = false;
    if (unavailable) {
        model.ShowUnavailable();
    } else {
        std::optional<std::string> page = ReplyText(RequestKind::SelectAudio);
        dolbyPlays = model.ShowTracks(page ? ParseAudioTracks(*page) : std::vector<AudioTrack>{},
                                      Viewer().streamInfo.AudioPid);
    }
    if (HMENU menu = SubmenuAt(kAudioMenuPosition)) ShowAudioMenu(menu, model);
    if (dolbyPlays) ShowMessage(owner, kMessageDolbyDigital, kMessageCaption, kStyleWarning);
}

void RebuildSubServiceMenu()
{
    SubServiceMenu& model = TheSubServiceMenu();
    const ViewerState& viewer = Viewer();
    if (BothPidsSet(CurrentTransponderPids())) {
        model.ShowUnavailable();
    } else {
        std::optional<std::string> eit = ReplyText(RequestKind::CurrentEit);
        if (!eit) return;
        if (TransponderChannelPlays()) {
            model.ShowUnavailable();
        } else {
            std::string text = DecodeReceiverText(*eit);
            model.ShowEntries(ParseSubServices(text, viewer.streamInfo.Reference),
                              ReplyText(RequestKind::CurrentService));
        }
    }
    if (HMENU menu = SubmenuAt(kSubServiceMenuPosition)) ShowSubServiceMenu(menu, model);
}

void RebuildAudioMenu(HWND owner)
{
    // The sub-service menu is rebuilt as it opens: reading it here as well would double the
    // requests of every switch.
    BuildAudioMenu(TransponderChannelPlays(), owner);
}

void OnAudioCommand(HWND, int command)
{
    AudioMenu& model = TheAudioMenu();
    std::optional<uint32_t> pid = model.PlanCommand(command);
    if (!pid) return;
    OpenSyncDialog();
    StopAndWait();
    std::optional<std::string> reply =
        ReplyText(RequestKind::SetAudio, FormatAudioPidArgument(static_cast<int>(*pid)));
    Playback().Run();
    CloseSyncDialog();
    // The mark moves only once the receiver took the track, so it never names one not playing.
    if (!SwitchAccepted(reply)) return;
    model.Accept(command);
    if (HMENU menu = SubmenuAt(kAudioMenuPosition)) ShowAudioMenu(menu, model);
    char text[32];
    std::snprintf(text, sizeof text, " AudioPid: 0x%.4X", *pid);
    SetStatusBarText(kAudioPidPart, text);
}

void OnSubServiceCommand(HWND owner, int command)
{
    SubServiceMenu& model = TheSubServiceMenu();
    std::optional<std::string> reference = model.PlanCommand(command);
    if (!reference) return;
    ViewerState& viewer = Viewer();
    OpenSyncDialog();
    StopAndWait();
    bool accepted = SwitchAccepted(ReplyText(RequestKind::ZapToPath, *reference));
    RebuildPlaybackGraph(viewer.mainWindow);
    Playback().Run();
    CloseSyncDialog();
    RestoreVolume();
    RefreshServiceDisplay();
    if (accepted) model.Accept(command);
    if (HMENU menu = SubmenuAt(kSubServiceMenuPosition)) ShowSubServiceMenu(menu, model);
    BuildAudioMenu(TransponderChannelPlays(), owner);
}

}  // namespace satlyx::viewer
