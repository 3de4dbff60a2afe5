#pragma once
// The receiver's services file as the viewer reads it: lines up to "services", then entries of
// three lines (ServiceKey, name, data line with "p:" and the provider), ended by "end".

#include <string_view>

#include "viewer/channels/channel_lists.h"

namespace satlyx::viewer {

enum class ServicesFileResult {
    Complete,   // ended by "end"
    Truncated,  // no "end", but entries were read: message 201, the lists are usable
    Broken,     // no "services" line, or no "end" and nothing usable: message 200
};

// Fills the providers, service keys and channels of `lists` (TV services only; providers merged
// case-insensitively and numbered by first appearance). Names and providers are converted with
// DecodeReceiverText and cut to their room; an entry cut short by the end of the file is dropped.
ServicesFileResult ParseServicesFile(std::string_view text, ChannelLists& lists);

}  // namespace satlyx::viewer
