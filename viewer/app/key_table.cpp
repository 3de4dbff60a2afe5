/*
 * Turns a key code and the display mode into a command, and tells whether a command must be kept
 * out of a playback restart. CommandForKey checks Escape and the function keys before it searches
 * the two tables. A menu id carried by a key is judged by the same list as an id given directly.
 * The tables are constant and no other state is kept.
 */
#include "viewer/app/key_table.h"

namespace satlyx::viewer {

namespace {

struct KeyRow {
    int key;
    KeyAction action;
};

// Both modes.
constexpr KeyRow kFirstStage[] = {
    {kKeyTab, {KeyCommand::ToggleWideFormat}},
    {kKeyEnter, {KeyCommand::ToggleFullScreen}},
    {kKeySpace, {KeyCommand::TogglePause}},
    {kKeyLeft, {KeyCommand::VolumeDown}},
    {kKeyRight, {KeyCommand::VolumeUp}},
    {'A', {KeyCommand::AlternativeAudioDecoder}},
    {'C', {KeyCommand::Snapshot}},
    {'D', {KeyCommand::ToggleDeinterlacer}},
    {'M', {KeyCommand::ToggleMute}},
    {'Q', {KeyCommand::QuickGuide}},
    {'R', {KeyCommand::Resynchronise}},
};

// Windowed mode only.
constexpr KeyRow kSecondStage[] = {
    {kKeyEscape, {KeyCommand::Close}},
    {'1', {KeyCommand::MenuCommand, 4001}},
    {'3', {KeyCommand::MenuCommand, 4002}},
    {'7', {KeyCommand::MenuCommand, 4003}},
    {'E', {KeyCommand::MenuCommand, 4006}},
    {'H', {KeyCommand::MenuCommand, 4007}},
    {'I', {KeyCommand::MenuCommand, 4008}},
    {'K', {KeyCommand::MenuCommand, 4009}},
    {'P', {KeyCommand::MenuCommand, 4010}},
    {'S', {KeyCommand::StatusBar}},
    {'T', {KeyCommand::MenuCommand, 4011}},
    {'W', {KeyCommand::Reminder}},
};

// Menu commands that leave the graph and the receiver alone. The close request (4000) waits for
// the restart by itself.
constexpr int kIdleSafeCommands[] = {4000, 4001, 4002, 4003, 4004, 4005, 4007, 4008, 4012};

}  // namespace

std::optional<KeyAction> CommandForKey(int key, bool fullScreen)
{
    if (key == kKeyEscape && fullScreen) return KeyAction{KeyCommand::LeaveFullScreen};
    // The codes are contiguous, so the position follows by subtraction: F5 is 116, and 116 - 112 +
    // 1 gives 5.
    if (key >= kKeyF1 && key <= kKeyF12) return KeyAction{KeyCommand::Favourite, key - kKeyF1 + 1};
    for (const KeyRow& row : kFirstStage) {
        if (row.key == key) return row.action;
    }
    if (fullScreen) return std::nullopt;
    for (const KeyRow& row : kSecondStage) {
        if (row.key == key) return row.action;
    }
    return std::nullopt;
}

bool KeyCommandNeedsIdlePlayback(const KeyAction& action)
{
    switch (action.command) {
        case KeyCommand::TogglePause:
        case KeyCommand::AlternativeAudioDecoder:
        case KeyCommand::Snapshot:
        case KeyCommand::ToggleDeinterlacer:
        case KeyCommand::QuickGuide:
        case KeyCommand::Resynchronise:
        case KeyCommand::Favourite:
        case KeyCommand::Reminder:
            return true;
        case KeyCommand::MenuCommand:
            return MenuCommandNeedsIdlePlayback(action.argument);
        // A command newly added to the enum lands here, and so counts as harmless during a
        // restart, until it is listed above.
        default:
            return false;
    }
}

bool MenuCommandNeedsIdlePlayback(int command)
{
    // The list holds the exceptions, so an id it lacks needs idle playback: 4006 gives true, 4007
    // gives false.
    for (int safe : kIdleSafeCommands) {
        if (safe == command) return false;
    }
    return true;
}

int FavouriteOfMenuCommand(int command)
{
    // 4016 gives 1 and 4027 gives 12; 0 is free to mean no favourite because positions start at 1.
    return command >= 4016 && command <= 4027 ? command - 4015 : 0;
}

}  // namespace satlyx::viewer
