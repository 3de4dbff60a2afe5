#pragma once
// The three text forms that identify a service: the receiver's ServiceReference
// ("1:0:1:6dca:437:1:c00000:0:0:0:"), the ServiceKey line of the services file
// ("6dca:00c00000:0437:0001:1:0") and the ServiceKeyPrefix that finds one from the other.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satlyx::viewer {

enum class PrefixForm {
    Long,   // "0000:00000000:0000:0000:" sid, namespace, tsid, onid: finds the current service
    Short,  // "0000:00000000:0000" sid, namespace, tsid: finds the entries of a bouquet file
};

// The fields of a reference split at ":", counting from 1 at index 0; empty fields (two colons in
// a row) are skipped, not counted.
std::vector<std::string_view> ReferenceFields(std::string_view reference);

// Fields 4, 7, 5 (and 6 for the long form) copied right-aligned into the template's slots.
// nullopt when the reference has fewer than seven fields or a field is longer than its slot:
// such a reference matches nothing.
std::optional<std::string> BuildServiceKeyPrefix(std::string_view reference, PrefixForm form);

// The position of the first key line that begins with the prefix, case ignored, searching from
// the third line to the end and then the first two lines.
std::optional<size_t> FindServiceKey(const std::vector<std::string>& keys, std::string_view prefix);

// Whether the key line names a TV service (characters 24 and 25 are "1" and ":").
bool IsTvServiceKey(std::string_view key);

}  // namespace satlyx::viewer
