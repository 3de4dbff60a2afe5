/*
 * Turns the receiver's bouquet index into file names and each bouquet file into entries of the
 * channel lists. BouquetFileNames passes on only names that IsPlainBouquetFileName accepts, since
 * they come from the receiver and become local files. ParseBouquetFile resolves each reference
 * through the service keys to channels, so `lists` must already hold both; without channels a
 * bouquet gets its name but no entries. Bouquets are numbered in the order their files are parsed.
 */
#include "viewer/channels/bouquet_files.h"

#include <algorithm>
#include <cctype>

#include "common/text/ansi_text.h"
#include "viewer/channels/service_key_prefix.h"
#include "viewer/channels/text_lines.h"
#include "viewer/receiver/receiver_text.h"

namespace satlyx::viewer {

namespace {

// Files the viewer keeps in its working folder besides the bouquets.
constexpr std::string_view kOwnFiles[] = {"services",    "userbouquets.tv.epl", "timer.epl",
                                          "vistrel.exe", "vistrel.dll",         "vistrel.chm"};
constexpr std::string_view kDeviceNames[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // The cast keeps bytes from 0x80 up from reaching tolower as negative values, for which it is
    // undefined.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsDeviceName(std::string_view name)
{
    // "CON.txt" opens the console as well: only the part before the first dot counts.
    std::string base = Lower(name.substr(0, name.find('.')));
    for (std::string_view device : kDeviceNames)
        if (base == device) return true;
    // Covers "com0" to "com9" and "lpt0" to "lpt9"; "com10" has five characters and does not count
    // as a device here.
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '0' && base[3] <= '9';
}

// Bouquet names are the user's own: the receiver's editors write UTF-8, older tools wrote bytes
// of a code page. Only a name that is UTF-8 beyond ASCII gets the conversion service names get.
std::string BouquetName(std::string_view raw)
{
    const bool beyondAscii = std::any_of(
        raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::string name =
        beyondAscii && text::IsValidUtf8(raw) ? DecodeReceiverText(raw) : std::string(raw);
    if (name.size() > kListTextRoom) name.resize(kListTextRoom);
    return name;
}

}  // namespace

bool IsPlainBouquetFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.back() == '.') return false;
    for (char c : name) {
        bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ||
                       c == '-';
        // isalnum follows the locale and may accept letters of a code page, so bytes from 0x80 up
        // are refused separately.
        if (!allowed || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    // Windows file names ignore case, so "Timer.EPL" would hit the viewer's own timer.epl.
    std::string lower = Lower(name);
    for (std::string_view own : kOwnFiles)
        if (lower == own) return false;
    return !IsDeviceName(name);
}

std::vector<std::string> BouquetFileNames(std::string_view indexText)
{
    std::vector<std::string> names;
    for (std::string_view line : SplitLines(indexText)) {
        if (line.find("#SERVICE:") == std::string_view::npos) continue;
        size_t folder = line.find(kReceiverConfigFolder);
        if (folder == std::string_view::npos) continue;
        // The name runs to the end of the line, so a blank or quote behind it makes the whole name
        // fail the check.
        std::string_view name = line.substr(folder + kReceiverConfigFolder.size());
        if (IsPlainBouquetFileName(name)) names.emplace_back(name);
    }
    return names;
}

bool ParseBouquetFile(std::string_view text, ChannelLists& lists)
{
    std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty() || lines[0].find("#NAME ") == std::string_view::npos) return false;
    std::string name = BouquetName(lines[0].substr(6));
    auto bouquet = static_cast<uint32_t>(lists.bouquets.size());
    lists.bouquets.push_back(std::move(name));

    uint32_t position = 0;
    constexpr std::string_view kEntry = "#SERVICE: ";
    for (size_t i = 1; i < lines.size(); ++i) {
        size_t entry = lines[i].find(kEntry);
        if (entry == std::string_view::npos) continue;
        std::string_view reference = lines[i].substr(entry + kEntry.size());
        if (reference.find(":0:0:0:0:0:0:0:") != std::string_view::npos) continue;
        auto prefix = BuildServiceKeyPrefix(reference, PrefixForm::Short);
        if (!prefix) continue;
        auto match = FindServiceKey(lists.serviceKeys, *prefix);
        if (!match) continue;
        // The service index is taken modulo 65536 to match the item part of a channel number. The
        // search goes on after a hit, so a service listed under two channels adds two entries at
        // successive positions.
        for (const ListEntry& channel : lists.channels) {
            if (ListItem(channel.number) != (*match % 65536)) continue;
            uint32_t number = PackListNumber(bouquet, position);
            // Channel and key get the same number, their only link once the dialog sorts the
            // channels and leaves the keys in file order.
            lists.bouquetChannels.push_back({channel.text, number});
            lists.bouquetKeys.push_back({lists.serviceKeys[*match], number});
            ++position;
        }
    }
    return true;
}

}  // namespace satlyx::viewer
