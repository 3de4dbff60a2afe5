#pragma once
// The user bouquets: the index "userbouquets.tv.epl" naming one file per bouquet under
// "/config/mirado/", and the bouquet files listing services by ServiceReference.

#include <string>
#include <string_view>
#include <vector>

#include "viewer/channels/channel_lists.h"

namespace satlyx::viewer {

inline constexpr std::string_view kReceiverConfigFolder = "/config/mirado/";

// Whether a bouquet file name from the receiver may become a local file name: only
// [A-Za-z0-9._-], not "." or "..", no trailing dot (Windows would drop it), not one of the
// viewer's own files, and no device name (CON, NUL, COM1, ... also with an extension).
bool IsPlainBouquetFileName(std::string_view name);

// The bouquet file names of an index, in index order: the text after "/config/mirado/" on every
// line holding "#SERVICE:" and that folder. Names that are not plain are skipped.
std::vector<std::string> BouquetFileNames(std::string_view indexText);

// Reads one bouquet file into `lists`: its "#NAME " line appends a bouquet (the name converted
// like service names when it is UTF-8 beyond ASCII, else kept as it stands), and each
// "#SERVICE: " entry whose short prefix is found among the TV services appends that channel at
// the next position. Markers (":0:0:0:0:0:0:0:") and unknown services are skipped, so positions
// close up. False, with nothing added, when the first line holds no "#NAME ".
bool ParseBouquetFile(std::string_view text, ChannelLists& lists);

}  // namespace satlyx::viewer
