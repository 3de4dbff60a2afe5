#include "viewer/channels/channel_history.h"

namespace satlyx::viewer {

void ChannelHistory::RecordSwitch(ChannelMode mode, int position)
{
    ModeHistory& history = Of(mode);
    history.toggle ^= 1;
    history.slots[history.toggle] = position;
}

PreviousCheck ChannelHistory::CheckPrevious(ChannelMode mode, int listSize) const
{
    const ModeHistory& history = Of(mode);
    if (history.slots[1] == -1) return PreviousCheck::NoSwitchYet;
    if (history.slots[0] == history.slots[1]) return PreviousCheck::AlreadyActive;
    // A position the lists of this opening no longer have names no channel.
    int previous = Previous(mode);
    if (previous < 0 || previous >= listSize) return PreviousCheck::NoSwitchYet;
    return PreviousCheck::Ok;
}

}  // namespace satlyx::viewer
