#pragma once
// The previous-channel memory of the channel dialog: per mode two remembered list positions and
// a toggle naming the slot of the current channel. Lives for the whole run.

#include <array>

namespace satlyx::viewer {

enum class ChannelMode { WholeList = 0, Bouquets = 1 };

enum class PreviousCheck {
    Ok,
    NoSwitchYet,    // message 202
    AlreadyActive,  // message 203
};

class ChannelHistory {
   public:
    // The dialog opened with `position` selected as the current channel.
    void RecordCurrent(ChannelMode mode, int position) { Of(mode).slots[Of(mode).toggle] = position; }
    int Current(ChannelMode mode) const { return Of(mode).slots[Of(mode).toggle]; }
    // A switch to `position` that the receiver accepted: it becomes the current channel and the
    // one before it the previous one.
    void RecordSwitch(ChannelMode mode, int position);
    // Whether a previous channel is known and differs from the current one; `listSize` bounds
    // the positions still valid in the lists of this opening.
    PreviousCheck CheckPrevious(ChannelMode mode, int listSize) const;
    int Previous(ChannelMode mode) const { return Of(mode).slots[Of(mode).toggle ^ 1]; }

   private:
    struct ModeHistory {
        std::array<int, 2> slots{-1, -1};
        int toggle = 0;
    };
    ModeHistory& Of(ChannelMode mode) { return modes_[static_cast<int>(mode)]; }
    const ModeHistory& Of(ChannelMode mode) const { return modes_[static_cast<int>(mode)]; }

    std::array<ModeHistory, 2> modes_{};
};

}  // namespace satlyx::viewer
