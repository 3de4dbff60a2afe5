/*
 * Appends channels to the list until it holds 16384 entries, cutting each name before it is
 * stored.
 */
#include "capture/receiver/channel_table.h"

#include "capture/receiver/reply_text.h"

namespace satlyx::capture {

bool ChannelTable::Add(uint32_t number, std::string_view name)
{
    if (entries_.size() >= kCapacity) {
        return false;
    }
    entries_.push_back({number, CutToField(name, kNameField)});
    return true;
}

}  // namespace satlyx::capture
