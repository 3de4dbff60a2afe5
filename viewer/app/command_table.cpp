/*
 * Finds commands by scanning kCommandTable from the top and returning the first row that fits,
 * with keys searched stage by stage and menu ids regardless of mode and stage.
 */
#include "viewer/app/command_table.h"

namespace satlyx::viewer {

namespace {

std::optional<CommandCall> FindKey(int key, DisplayModes mode, bool secondStage)
{
    for (const CommandRow& row : kCommandTable) {
        if (row.secondStage != secondStage || (row.modes & mode) == 0 || !row.keys.Holds(key)) {
            continue;
        }
        // Positions count from 1: F5 (116) in the run from F1 (112) gives 5.
        return CommandCall{row.command, key - row.keys.first + 1};
    }
    return std::nullopt;
}

}  // namespace

std::optional<CommandCall> CommandForKey(int key, bool fullScreen)
{
    const DisplayModes mode = fullScreen ? kFullScreen : kWindowed;
    if (auto call = FindKey(key, mode, false)) return call;
    return FindKey(key, mode, true);
}

std::optional<CommandCall> CommandForMenuId(int menuId)
{
    for (const CommandRow& row : kCommandTable) {
        // Rows without a menu id hold no code, so id 0 finds nothing.
        if (row.menuIds.Holds(menuId))
            return CommandCall{row.command, menuId - row.menuIds.first + 1};
    }
    return std::nullopt;
}

}  // namespace satlyx::viewer
