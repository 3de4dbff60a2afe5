/*
 * Converts a colon-separated service reference into the zero-padded text that key lines begin
 * with, and searches key lines for it. BuildServiceKeyPrefix takes its values from ReferenceFields
 * and places them by kSlots; its result is the prefix that FindServiceKey compares.
 */
#include "viewer/channels/service_key_prefix.h"

#include <cctype>

namespace satlyx::viewer {

namespace {

struct Slot {
    size_t field;  // 1-based reference field
    size_t end;    // one past the slot's last character in the template
    size_t width;
};

// Listed in template order, so the short form is just the first three slots.
constexpr Slot kSlots[] = {{4, 4, 4}, {7, 13, 8}, {5, 18, 4}, {6, 23, 4}};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

}  // namespace

// The fields are views into `reference` and must not outlive its text. A colon at the end adds no
// field.
std::vector<std::string_view> ReferenceFields(std::string_view reference)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < reference.size()) {
        size_t end = reference.find(':', start);
        if (end == std::string_view::npos) end = reference.size();
        if (end > start) fields.push_back(reference.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<std::string> BuildServiceKeyPrefix(std::string_view reference, PrefixForm form)
{
    std::vector<std::string_view> fields = ReferenceFields(reference);
    // Field 7 is the highest one the slots read.
    if (fields.size() < 7) return std::nullopt;
    std::string prefix = form == PrefixForm::Long ? "0000:00000000:0000:0000:" : "0000:00000000:0000";
    size_t slots = form == PrefixForm::Long ? 4 : 3;
    for (size_t i = 0; i < slots; ++i) {
        const Slot& slot = kSlots[i];
        std::string_view value = fields[slot.field - 1];
        // A longer value would overwrite the colon before its slot, and in the first slot the
        // unsigned subtraction below would wrap around.
        if (value.size() > slot.width) return std::nullopt;
        // The zeros left of the value remain as padding: "c00000" goes to 13 - 6 = 7 and yields
        // "00c00000". The reference "1:0:1:6dca:437:1:c00000:0:0:0:" becomes
        // "6dca:00c00000:0437:0001:" in the long form.
        prefix.replace(slot.end - value.size(), value.size(), value);
    }
    return prefix;
}

std::optional<size_t> FindServiceKey(const std::vector<std::string>& keys, std::string_view prefix)
{
    // With matches at indexes 1 and 5 the result is 5; the first two lines count only when no
    // later one matches.
    for (size_t i = 2; i < keys.size(); ++i)
        if (StartsWithNoCase(keys[i], prefix)) return i;
    for (size_t i = 0; i < keys.size() && i < 2; ++i)
        if (StartsWithNoCase(keys[i], prefix)) return i;
    return std::nullopt;
}

bool IsTvServiceKey(std::string_view key)
{
    // The size test keeps both indexes in range. The colon test excludes longer types that begin
    // with 1, such as "11:".
    return key.size() >= 26 && key[24] == '1' && key[25] == ':';
}

}  // namespace satlyx::viewer
