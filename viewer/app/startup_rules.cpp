/*
 * Maps the stored priority number to a PriorityChange value; 0, negative and unknown numbers all
 * give Unchanged.
 */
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

}  // namespace satlyx::viewer
