// The key table in both display modes and the volume steps with their limits.

#include <gtest/gtest.h>

#include <optional>

#include "viewer/app/key_table.h"
#include "viewer/app/volume_step.h"

namespace satlyx::viewer {
namespace {

using C = KeyCommand;

struct KeyCase {
    int key;
    std::optional<KeyAction> windowed;
    std::optional<KeyAction> fullScreen;
};

TEST(KeyTableTest, EveryKeyInBothModes)
{
    const KeyCase cases[] = {
        {9, KeyAction{C::ToggleWideFormat}, KeyAction{C::ToggleWideFormat}},
        {13, KeyAction{C::ToggleFullScreen}, KeyAction{C::ToggleFullScreen}},
        // Escape on the full screen only leaves it; in a window it closes.
        {27, KeyAction{C::Close}, KeyAction{C::LeaveFullScreen}},
        {32, KeyAction{C::TogglePause}, KeyAction{C::TogglePause}},
        {37, KeyAction{C::VolumeDown}, KeyAction{C::VolumeDown}},
        {39, KeyAction{C::VolumeUp}, KeyAction{C::VolumeUp}},
        {'A', KeyAction{C::AlternativeAudioDecoder}, KeyAction{C::AlternativeAudioDecoder}},
        {'C', KeyAction{C::Snapshot}, KeyAction{C::Snapshot}},
        {'D', KeyAction{C::ToggleDeinterlacer}, KeyAction{C::ToggleDeinterlacer}},
        {'M', KeyAction{C::ToggleMute}, KeyAction{C::ToggleMute}},
        {'Q', KeyAction{C::QuickGuide}, KeyAction{C::QuickGuide}},
        {'R', KeyAction{C::Resynchronise}, KeyAction{C::Resynchronise}},
        {112, KeyAction{C::Favourite, 1}, KeyAction{C::Favourite, 1}},
        {121, KeyAction{C::Favourite, 10}, KeyAction{C::Favourite, 10}},
        {123, KeyAction{C::Favourite, 12}, KeyAction{C::Favourite, 12}},
        {'1', KeyAction{C::MenuCommand, 4001}, std::nullopt},
        {'3', KeyAction{C::MenuCommand, 4002}, std::nullopt},
        {'7', KeyAction{C::MenuCommand, 4003}, std::nullopt},
        {'E', KeyAction{C::MenuCommand, 4006}, std::nullopt},
        {'H', KeyAction{C::MenuCommand, 4007}, std::nullopt},
        {'I', KeyAction{C::MenuCommand, 4008}, std::nullopt},
        {'K', KeyAction{C::MenuCommand, 4009}, std::nullopt},
        {'P', KeyAction{C::MenuCommand, 4010}, std::nullopt},
        {'S', KeyAction{C::StatusBar}, std::nullopt},
        {'T', KeyAction{C::MenuCommand, 4011}, std::nullopt},
        {'W', KeyAction{C::Reminder}, std::nullopt},
        // Neither stage: the default processing gets them.
        {'2', std::nullopt, std::nullopt},
        {'B', std::nullopt, std::nullopt},
        {111, std::nullopt, std::nullopt},
        {124, std::nullopt, std::nullopt},
        {38, std::nullopt, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(CommandForKey(c.key, false), c.windowed) << "key " << c.key << " windowed";
        EXPECT_EQ(CommandForKey(c.key, true), c.fullScreen) << "key " << c.key << " full screen";
    }
}

TEST(KeyTableTest, CommandsDroppedWhileARestartRuns)
{
    for (C command : {C::TogglePause, C::AlternativeAudioDecoder, C::Resynchronise, C::Snapshot,
                      C::ToggleDeinterlacer, C::QuickGuide, C::Reminder}) {
        EXPECT_TRUE(KeyCommandNeedsIdlePlayback({command})) << static_cast<int>(command);
    }
    EXPECT_TRUE(KeyCommandNeedsIdlePlayback({C::Favourite, 5}));
    // The window's own business and the sound go on.
    for (C command : {C::ToggleWideFormat, C::ToggleFullScreen, C::LeaveFullScreen, C::VolumeDown,
                      C::VolumeUp, C::ToggleMute, C::StatusBar, C::Close}) {
        EXPECT_FALSE(KeyCommandNeedsIdlePlayback({command})) << static_cast<int>(command);
    }
    for (int command : {4006, 4009, 4010, 4011, 4013, 4014, 4015, 4016, 4027, 50001, 60020}) {
        EXPECT_TRUE(MenuCommandNeedsIdlePlayback(command)) << command;
    }
    for (int command : {4000, 4001, 4002, 4003, 4004, 4005, 4007, 4008, 4012}) {
        EXPECT_FALSE(MenuCommandNeedsIdlePlayback(command)) << command;
    }
    EXPECT_FALSE(KeyCommandNeedsIdlePlayback({C::MenuCommand, 4002}));
    EXPECT_TRUE(KeyCommandNeedsIdlePlayback({C::MenuCommand, 4009}));
}

TEST(KeyTableTest, FavouriteMenuCommands)
{
    EXPECT_EQ(FavouriteOfMenuCommand(4015), 0);
    EXPECT_EQ(FavouriteOfMenuCommand(4016), 1);
    EXPECT_EQ(FavouriteOfMenuCommand(4025), 10);
    EXPECT_EQ(FavouriteOfMenuCommand(4027), 12);
    EXPECT_EQ(FavouriteOfMenuCommand(4028), 0);
}

TEST(VolumeStepTest, StepsAndLimits)
{
    struct Case {
        int32_t current;
        int delta;
        int32_t expected;
    };
    const Case cases[] = {
        {0, -120, 0},          // toward the user at full volume stays at 0
        {-300, -120, 0},       // one step up
        {-100, -1, 0},         // the Right key, capped at 0
        {-2700, 120, -2700},   // away from the user at the lowest step stays there
        {-2700, 0, -2700},     // the Left key's delta 0 lowers too
        {-2400, 0, -2700},     //
        {0, 120, -300},        //
        {-1500, 0, -1800},     //
        {-10000, -120, -9700}, // a renderer far below the range comes up step by step
        {-10000, 120, -2700},  // and a step down puts it on the lowest step
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeAfterStep(c.current, c.delta), c.expected)
            << c.current << " delta " << c.delta;
    }
}

}  // namespace
}  // namespace satlyx::viewer
