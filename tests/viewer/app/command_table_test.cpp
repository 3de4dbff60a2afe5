// The command table against the key and menu tables it stands for, and the volume steps with
// their limits.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

#include "viewer/app/command_table.h"
#include "viewer/app/volume_step.h"

namespace satlyx::viewer {
namespace {

using C = Command;
using Call = std::optional<CommandCall>;

TEST(CommandTableTest, EveryKeyInBothModes)
{
    struct KeyCase {
        int key;
        Call windowed;
        Call fullScreen;
    };
    const KeyCase cases[] = {
        {9, CommandCall{C::ToggleWideFormat}, CommandCall{C::ToggleWideFormat}},
        {13, CommandCall{C::ToggleFullScreen}, CommandCall{C::ToggleFullScreen}},
        // Escape on the full screen only leaves it; in a window it closes.
        {27, CommandCall{C::Close}, CommandCall{C::LeaveFullScreen}},
        {32, CommandCall{C::TogglePause}, CommandCall{C::TogglePause}},
        {37, CommandCall{C::VolumeDown}, CommandCall{C::VolumeDown}},
        {39, CommandCall{C::VolumeUp}, CommandCall{C::VolumeUp}},
        {'A', CommandCall{C::AlternativeAudioDecoder}, CommandCall{C::AlternativeAudioDecoder}},
        {'C', CommandCall{C::Snapshot}, CommandCall{C::Snapshot}},
        {'D', CommandCall{C::ToggleDeinterlacer}, CommandCall{C::ToggleDeinterlacer}},
        {'M', CommandCall{C::ToggleMute}, CommandCall{C::ToggleMute}},
        {'Q', CommandCall{C::QuickGuide}, CommandCall{C::QuickGuide}},
        {'R', CommandCall{C::Resynchronise}, CommandCall{C::Resynchronise}},
        {112, CommandCall{C::Favourite, 1}, CommandCall{C::Favourite, 1}},
        {121, CommandCall{C::Favourite, 10}, CommandCall{C::Favourite, 10}},
        {123, CommandCall{C::Favourite, 12}, CommandCall{C::Favourite, 12}},
        {'1', CommandCall{C::SizeSmall}, std::nullopt},
        {'3', CommandCall{C::SizeMedium}, std::nullopt},
        {'7', CommandCall{C::SizeLarge}, std::nullopt},
        {'E', CommandCall{C::Settings}, std::nullopt},
        {'H', CommandCall{C::Help}, std::nullopt},
        {'I', CommandCall{C::About}, std::nullopt},
        {'K', CommandCall{C::Channels}, std::nullopt},
        {'P', CommandCall{C::ProgrammeGuide}, std::nullopt},
        {'S', CommandCall{C::ToggleStatusBar}, std::nullopt},
        {'T', CommandCall{C::TransponderChannels}, std::nullopt},
        {'W', CommandCall{C::Reminder}, std::nullopt},
        {33, CommandCall{C::TimeshiftBack}, CommandCall{C::TimeshiftBack}},
        {34, CommandCall{C::TimeshiftForward}, CommandCall{C::TimeshiftForward}},
        {35, CommandCall{C::TimeshiftLive}, CommandCall{C::TimeshiftLive}},
        {'X', CommandCall{C::ToggleRecording}, CommandCall{C::ToggleRecording}},
        // Neither stage: the default processing gets them.
        {'2', std::nullopt, std::nullopt},
        {'B', std::nullopt, std::nullopt},
        {111, std::nullopt, std::nullopt},
        {124, std::nullopt, std::nullopt},
        {38, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(CommandForKey(c.key, false), c.windowed) << "key " << c.key << " windowed";
        EXPECT_EQ(CommandForKey(c.key, true), c.fullScreen) << "key " << c.key << " full screen";
    }
}

TEST(CommandTableTest, EveryMenuId)
{
    const std::pair<int, Call> cases[] = {
        {4000, CommandCall{C::Exit}},
        {4001, CommandCall{C::SizeSmall}},
        {4002, CommandCall{C::SizeMedium}},
        {4003, CommandCall{C::SizeLarge}},
        {4004, CommandCall{C::StatusBarOn}},
        {4005, CommandCall{C::StatusBarOff}},
        {4006, CommandCall{C::Settings}},
        {4007, CommandCall{C::Help}},
        {4008, CommandCall{C::About}},
        {4009, CommandCall{C::Channels}},
        {4010, CommandCall{C::ProgrammeGuide}},
        {4011, CommandCall{C::TransponderChannels}},
        {4012, CommandCall{C::ToggleFullScreen}},
        {4013, CommandCall{C::ReceiverShutdown}},
        {4014, CommandCall{C::ReceiverReboot}},
        {4015, CommandCall{C::ReceiverStandby}},
        {4016, CommandCall{C::FavouriteMenuEntry, 1}},
        {4025, CommandCall{C::FavouriteMenuEntry, 10}},
        {4027, CommandCall{C::FavouriteMenuEntry, 12}},
        {4028, CommandCall{C::ToggleRecording}},
        {4029, CommandCall{C::TimeshiftLive}},
        {50001, CommandCall{C::AudioTrack, 1}},
        {50005, CommandCall{C::AudioTrack, 5}},
        {60001, CommandCall{C::SubService, 1}},
        {60020, CommandCall{C::SubService, 20}},
        // The logo entry, the submenus' picture ids and the ends of the runs are no commands.
        {400, std::nullopt},
        {3999, std::nullopt},
        {4030, std::nullopt},
        {1234, std::nullopt},
        {50000, std::nullopt},
        {50006, std::nullopt},
        {60021, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& [menuId, expected] : cases) {
        EXPECT_EQ(CommandForMenuId(menuId), expected) << "menu id " << menuId;
    }
}

TEST(CommandTableTest, CommandsDroppedWhileARestartRuns)
{
    const std::set<Command> idleSafe = {
        C::ToggleWideFormat,
        C::ToggleFullScreen,
        C::LeaveFullScreen,
        C::VolumeDown,
        C::VolumeUp,
        C::ToggleMute,
        C::Close,
        C::SizeSmall,
        C::SizeMedium,
        C::SizeLarge,
        C::ToggleStatusBar,
        // Not the about dialog nor the help (its message when the file is missing): a modal
        // window's loop would run inside the restart's pumping waits.
        C::Exit,
        C::StatusBarOn,
        C::StatusBarOff,
    };
    for (const CommandRow& row : kCommandTable) {
        EXPECT_EQ(row.idle == kIdleSafe, idleSafe.count(row.command) == 1)
            << "command " << static_cast<int>(row.command);
    }
}

// What a new row could break: a key or menu id claimed twice, a second-stage key on the full
// screen.
TEST(CommandTableTest, RowsDoNotOverlap)
{
    for (const CommandRow& row : kCommandTable) {
        if (row.secondStage) {
            EXPECT_EQ(row.modes, kWindowed) << static_cast<int>(row.command);
        }
        for (const CommandRow& other : kCommandTable) {
            if (&other == &row) continue;
            const bool sameStage = other.secondStage == row.secondStage;
            const bool sharedMode = (other.modes & row.modes) != 0;
            for (int key = row.keys.first; row.keys.first != 0 && key <= row.keys.last; ++key) {
                EXPECT_FALSE(sameStage && sharedMode && other.keys.Holds(key))
                    << "key " << key << " in two rows";
            }
            for (int id = row.menuIds.first; row.menuIds.first != 0 && id <= row.menuIds.last;
                 ++id) {
                EXPECT_FALSE(other.menuIds.Holds(id)) << "menu id " << id << " in two rows";
            }
        }
    }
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
