/*
 * Reads the services text in groups of three lines and builds providers, service keys and channels
 * together. A channel's packed number ties them: the upper half is the provider's number, the
 * lower half the position in serviceKeys, so the order of serviceKeys must not change while those
 * numbers are in use.
 */
#include "viewer/channels/services_file.h"

#include <cctype>

#include "viewer/channels/service_key_prefix.h"
#include "viewer/channels/text_lines.h"
#include "viewer/receiver/receiver_text.h"

namespace satlyx::viewer {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string ConvertedText(std::string_view utf8)
{
    std::string text = DecodeReceiverText(utf8);
    // Cutting after the conversion makes the limit count converted text and cannot split a UTF-8
    // sequence.
    if (text.size() > kListTextRoom) text.resize(kListTextRoom);
    return text;
}

// The number is the position at which the provider was appended, and the first spelling is kept:
// "Alpha" and a later "ALPHA" share one number. Names arrive already cut, so two that differ only
// beyond the limit merge as well.
uint32_t ProviderNumber(ChannelLists& lists, const std::string& name)
{
    for (const ListEntry& provider : lists.providers)
        if (EqualNoCase(provider.text, name)) return provider.number;
    auto number = static_cast<uint32_t>(lists.providers.size());
    lists.providers.push_back({name, number});
    return number;
}

}  // namespace

ServicesFileResult ParseServicesFile(std::string_view text, ChannelLists& lists)
{
    std::vector<std::string_view> lines = SplitLines(text);
    size_t at = 0;
    while (at < lines.size() && lines[at] != "services") ++at;
    if (at == lines.size()) return ServicesFileResult::Broken;
    ++at;

    while (at < lines.size()) {
        // Reaching "end" is enough for Complete, even when no entry was stored.
        if (lines[at] == "end") return ServicesFileResult::Complete;
        if (at + 2 >= lines.size()) break;  // an entry cut short by the end of the file
        std::string_view key = lines[at];
        std::string_view name = lines[at + 1];
        std::string_view data = lines[at + 2];
        // Advanced before the filters, so that each `continue` goes on with the next entry.
        at += 3;
        size_t provider = data.find("p:");
        if (provider == std::string_view::npos) continue;
        if (!IsTvServiceKey(key)) continue;
        // Registered only after both filters, so a provider without a TV service takes no number.
        uint32_t providerNumber = ProviderNumber(lists, ConvertedText(data.substr(provider + 2)));
        lists.serviceKeys.emplace_back(key);
        // Relies on the key having just been appended. Provider 2 and service 5 pack to 2 * 65536
        // + 5 = 131077.
        auto serviceNumber = static_cast<uint32_t>(lists.serviceKeys.size() - 1);
        lists.channels.push_back(
            {ConvertedText(name), PackListNumber(providerNumber, serviceNumber)});
    }
    if (lists.providers.empty() || lists.serviceKeys.empty()) return ServicesFileResult::Broken;
    return ServicesFileResult::Truncated;
}

}  // namespace satlyx::viewer
