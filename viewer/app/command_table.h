#pragma once
// Every command of the main window in one table: its menu id, its keys, the display modes its
// keys work in, whether it may run while a playback restart runs and whether its keys belong to
// the second stage (windowed mode only, after the keys of the first stage). The Windows shell
// binds one handler to each row, so a menu entry, a key and a status-bar click (which posts a
// key) all reach the same handler. Adding a command is adding an enumerator, a row and a handler.

#include <cstddef>
#include <iterator>
#include <optional>

#include "viewer/resources/resource_ids.h"

namespace satlyx::viewer {

// In the order of the rows below.
enum class Command {
    ToggleWideFormat,
    ToggleFullScreen,
    LeaveFullScreen,
    TogglePause,
    VolumeDown,
    VolumeUp,
    AlternativeAudioDecoder,
    Snapshot,
    ToggleDeinterlacer,
    ToggleMute,
    QuickGuide,
    Resynchronise,
    Favourite,  // position 1 ... 12
    Close,      // SC_CLOSE sent to the window
    SizeSmall,
    SizeMedium,
    SizeLarge,
    ToggleStatusBar,
    Settings,
    Help,
    About,
    Channels,
    ProgrammeGuide,
    TransponderChannels,
    Reminder,
    Exit,  // SC_CLOSE posted to the window
    StatusBarOn,
    StatusBarOff,
    ReceiverShutdown,
    ReceiverReboot,
    ReceiverStandby,
    FavouriteMenuEntry,  // position 1 ... 12, posted as its key
    AudioTrack,          // position 1 ... 5
    SubService,          // position 1 ... 20
    TimeshiftBack,
    TimeshiftForward,
    TimeshiftLive,
    ToggleRecording,
};

inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr int kKeyEnd = 35;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF10 = 121;
inline constexpr int kKeyF12 = 123;

// A run of consecutive codes (virtual keys or menu ids): one code, a range, or none (0). The
// position of a code is 1 for the first of the run.
struct CodeRange {
    int first;
    int last;
    // Implicit, so that a row names its single code plainly.
    constexpr CodeRange(int code) : first(code), last(code) {}
    constexpr CodeRange(int firstCode, int lastCode) : first(firstCode), last(lastCode) {}
    constexpr bool Holds(int code) const { return first != 0 && code >= first && code <= last; }
};
inline constexpr int kNoCode = 0;
inline constexpr CodeRange kFavouriteKeys{kKeyF1, kKeyF12};
inline constexpr CodeRange kFavouriteMenuIds{IDM_FAVORITE_FIRST, IDM_FAVORITE_LAST};
inline constexpr CodeRange kAudioMenuIds{IDM_AUDIO_FIRST, IDM_AUDIO_LAST};
inline constexpr CodeRange kSubServiceMenuIds{IDM_SUBSERVICE_FIRST, IDM_SUBSERVICE_LAST};

enum DisplayModes : unsigned char {
    kWindowed = 1,
    kFullScreen = 2,
    kBothModes = kWindowed | kFullScreen,
};

// Whether the command may run while a playback restart runs (or the close stops the graph): the
// window's own business and the sound may; commands that talk to the receiver, change the graph
// or open a modal window (whose message loop would run inside the restart's pumping waits) are
// dropped. The close request waits for the restart by itself.
enum IdleRule : bool {
    kNeedsIdle = false,
    kIdleSafe = true,
};

struct CommandRow {
    Command command;
    CodeRange menuIds;
    CodeRange keys;
    DisplayModes modes;  // of the keys; a menu id works in both
    IdleRule idle;
    bool secondStage;
};

// Command, menu ids, keys, the modes of the keys, idle rule, second stage.
inline constexpr CommandRow kCommandTable[] = {
    {Command::ToggleWideFormat, kNoCode, kKeyTab, kBothModes, kIdleSafe, false},
    {Command::ToggleFullScreen, IDM_FULL_SCREEN, kKeyEnter, kBothModes, kIdleSafe, false},
    // In a window Escape passes on to the second stage.
    {Command::LeaveFullScreen, kNoCode, kKeyEscape, kFullScreen, kIdleSafe, false},
    {Command::TogglePause, kNoCode, kKeySpace, kBothModes, kNeedsIdle, false},
    {Command::VolumeDown, kNoCode, kKeyLeft, kBothModes, kIdleSafe, false},
    {Command::VolumeUp, kNoCode, kKeyRight, kBothModes, kIdleSafe, false},
    {Command::AlternativeAudioDecoder, kNoCode, 'A', kBothModes, kNeedsIdle, false},
    {Command::Snapshot, kNoCode, 'C', kBothModes, kNeedsIdle, false},
    {Command::ToggleDeinterlacer, kNoCode, 'D', kBothModes, kNeedsIdle, false},
    {Command::ToggleMute, kNoCode, 'M', kBothModes, kIdleSafe, false},
    {Command::QuickGuide, kNoCode, 'Q', kBothModes, kNeedsIdle, false},
    {Command::Resynchronise, kNoCode, 'R', kBothModes, kNeedsIdle, false},
    {Command::Favourite, kNoCode, kFavouriteKeys, kBothModes, kNeedsIdle, false},
    {Command::Close, kNoCode, kKeyEscape, kWindowed, kIdleSafe, true},
    {Command::SizeSmall, IDM_SIZE_SMALL, '1', kWindowed, kIdleSafe, true},
    {Command::SizeMedium, IDM_SIZE_MEDIUM, '3', kWindowed, kIdleSafe, true},
    {Command::SizeLarge, IDM_SIZE_LARGE, '7', kWindowed, kIdleSafe, true},
    {Command::ToggleStatusBar, kNoCode, 'S', kWindowed, kIdleSafe, true},
    {Command::Settings, IDM_SETTINGS, 'E', kWindowed, kNeedsIdle, true},
    {Command::Help, IDM_HELP, 'H', kWindowed, kNeedsIdle, true},
    {Command::About, IDM_ABOUT, 'I', kWindowed, kNeedsIdle, true},
    {Command::Channels, IDM_CHANNELS, 'K', kWindowed, kNeedsIdle, true},
    {Command::ProgrammeGuide, IDM_PROGRAMME_GUIDE, 'P', kWindowed, kNeedsIdle, true},
    {Command::TransponderChannels, IDM_TRANSPONDER_CHANNELS, 'T', kWindowed, kNeedsIdle, true},
    {Command::Reminder, kNoCode, 'W', kWindowed, kNeedsIdle, true},
    {Command::Exit, IDM_EXIT, kNoCode, kBothModes, kIdleSafe, false},
    {Command::StatusBarOn, IDM_STATUS_BAR_ON, kNoCode, kBothModes, kIdleSafe, false},
    {Command::StatusBarOff, IDM_STATUS_BAR_OFF, kNoCode, kBothModes, kIdleSafe, false},
    {Command::ReceiverShutdown, IDM_RECEIVER_SHUTDOWN, kNoCode, kBothModes, kNeedsIdle, false},
    {Command::ReceiverReboot, IDM_RECEIVER_REBOOT, kNoCode, kBothModes, kNeedsIdle, false},
    {Command::ReceiverStandby, IDM_RECEIVER_STANDBY, kNoCode, kBothModes, kNeedsIdle, false},
    {Command::FavouriteMenuEntry, kFavouriteMenuIds, kNoCode, kBothModes, kNeedsIdle, false},
    {Command::AudioTrack, kAudioMenuIds, kNoCode, kBothModes, kNeedsIdle, false},
    {Command::SubService, kSubServiceMenuIds, kNoCode, kBothModes, kNeedsIdle, false},
    {Command::TimeshiftBack, kNoCode, kKeyPageUp, kBothModes, kNeedsIdle, false},
    {Command::TimeshiftForward, kNoCode, kKeyPageDown, kBothModes, kNeedsIdle, false},
    {Command::TimeshiftLive, IDM_LIVE, kKeyEnd, kBothModes, kNeedsIdle, false},
    {Command::ToggleRecording, IDM_RECORDING, 'X', kBothModes, kNeedsIdle, false},
};

inline constexpr size_t kCommandCount = std::size(kCommandTable);

constexpr bool RowsInCommandOrder()
{
    for (size_t i = 0; i < kCommandCount; ++i) {
        if (kCommandTable[i].command != static_cast<Command>(i)) return false;
    }
    return true;
}
static_assert(RowsInCommandOrder(), "one row per command, in the order of the enumeration");

constexpr const CommandRow& RowOf(Command command)
{
    return kCommandTable[static_cast<size_t>(command)];
}

// A command with the position of its key or menu id within the row's run.
struct CommandCall {
    Command command;
    int position = 1;
    bool operator==(const CommandCall&) const = default;
};

// The command of `key` in the given display mode, the first stage before the second; nullopt
// leaves the key to the default processing.
std::optional<CommandCall> CommandForKey(int key, bool fullScreen);
// The command of a menu id (WM_COMMAND); nullopt for an id of no command.
std::optional<CommandCall> CommandForMenuId(int menuId);

}  // namespace satlyx::viewer
