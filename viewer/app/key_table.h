#pragma once
// The main window's keys as one table: key code and display mode give the command to carry out.
// Keys of the first stage work in both modes, those of the second stage only in a window.

#include <optional>

namespace satlyx::viewer {

enum class KeyCommand {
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
    Favourite,    // argument: the position 1 ... 12
    Close,        // SC_CLOSE to the window
    MenuCommand,  // argument: the menu command id, sent to the window
    StatusBar,    // command 4005 when the bar is on, else 4004
    Reminder,
};

struct KeyAction {
    KeyCommand command;
    int argument = 0;
    bool operator==(const KeyAction&) const = default;
};

inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF10 = 121;
inline constexpr int kKeyF12 = 123;

// The command of `key` in the given mode; nullopt leaves the key to the default processing.
// Escape on the full screen only leaves it; in a window it closes the viewer.
std::optional<KeyAction> CommandForKey(int key, bool fullScreen);

// Whether the command talks to the receiver, changes the graph or opens a dialog that does;
// such commands are dropped while a playback restart runs.
bool KeyCommandNeedsIdlePlayback(const KeyAction& action);
// The same for a menu command id (4000 ... 4027, 50001 ..., 60001 ...).
bool MenuCommandNeedsIdlePlayback(int command);

// The favourite position 1 ... 12 of commands 4016 ... 4027, 0 for any other id.
int FavouriteOfMenuCommand(int command);

}  // namespace satlyx::viewer
