/*
 * Sorts list entries by folded copies of their names and leaves the names themselves unchanged.
 * SortedByName pairs each entry with its SortKey, sorts the pairs and unpacks the entries again,
 * so each key is built only once.
 */
#include "viewer/channels/channel_sorting.h"

#include <algorithm>
#include <string>

namespace satlyx::viewer {

namespace {

// Base letters of Windows-1252 0xC0..0xFF; 0 keeps the byte as it is.
constexpr char kBaseLetters[] =
    "aaaaaaaceeeeiiii"  // C0..CF
    "dnooooo\0ouuuuy\0s"  // D0..DF (D7 multiplication sign, DE thorn, DF sharp s)
    "aaaaaaaceeeeiiii"  // E0..EF
    "dnooooo\0ouuuuy\0y";  // F0..FF

std::string SortKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z') {
            key += static_cast<char>(byte - 'A' + 'a');
        } else if (byte >= 0xC0 && kBaseLetters[byte - 0xC0] != '\0') {
            key += kBaseLetters[byte - 0xC0];
            // The table supplies the first s and this line the second, so "Maß" gets the key
            // "mass".
            if (byte == 0xDF) key += 's';
        } else {
            key += c;
        }
    }
    return key;
}

}  // namespace

std::vector<ListEntry> SortedByName(std::vector<ListEntry> entries)
{
    std::vector<std::pair<std::string, ListEntry>> keyed;
    keyed.reserve(entries.size());
    // The entry is moved from inside emplace_back, after SortKey has returned its own string, so
    // the key never reads an emptied name.
    for (ListEntry& entry : entries) keyed.emplace_back(SortKey(entry.text), std::move(entry));
    // Equality is judged on the keys: "Süd" and "Sud" both give "sud" and stay in their incoming
    // order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
        // Where char is signed, bytes from 0x80 up would otherwise sort before the ASCII letters.
        return std::lexicographical_compare(
            x.first.begin(), x.first.end(), y.first.begin(), y.first.end(),
            [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
    });
    std::vector<ListEntry> sorted;
    sorted.reserve(keyed.size());
    for (auto& item : keyed) sorted.push_back(std::move(item.second));
    return sorted;
}

}  // namespace satlyx::viewer
