#pragma once
// The order in which the dialogs show names: by name, case ignored, accented letters of the ANSI
// code page (Windows-1252) next to their base letters, as a German user expects ("Süd" before
// "Sz").

#include <vector>

#include "viewer/channels/channel_lists.h"

namespace satlyx::viewer {

// The entries in shown order; entries with equal names keep their order.
std::vector<ListEntry> SortedByName(std::vector<ListEntry> entries);

}  // namespace satlyx::viewer
