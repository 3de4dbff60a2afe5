#include "viewer/app/startup_rules.h"

namespace satlyx::viewer {

PriorityChange StartupPriority(int32_t prioritySetting)
{
    switch (prioritySetting) {
        case 1:
            return PriorityChange::High;
        case 2:
            return PriorityChange::Realtime;
        default:
            return PriorityChange::Unchanged;
    }
}

uint32_t PackWindowPosition(int left, int top)
{
    return (static_cast<uint32_t>(left) & 0xFFFFu) << 16 | (static_cast<uint32_t>(top) & 0xFFFFu);
}

}  // namespace satlyx::viewer
