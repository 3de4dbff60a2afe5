/*
 * Turns the linkage descriptors of an EIT page into references the receiver can be switched to,
 * and holds the menu state for them. ParseSubServices cuts the page from one marker to the next,
 * reads each piece with ReadDescriptor and joins its identifiers with the namespace of the stream
 * reference. SubServiceMenu takes such entries in ShowEntries, which replaces the former state and
 * looks for the current service among them. PlanCommand only looks up a reference; the check mark
 * moves when Accept is called.
 */
#include "viewer/channels/sub_services.h"

#include <cstdio>

#include "viewer/channels/service_key_prefix.h"
#include "viewer/receiver/hex_number.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kDescriptor = "<LinkageDescriptor>";
constexpr std::string_view kTransportStream = "<transport_stream_id>";
constexpr std::string_view kOriginalNetwork = "<original_network_id>";
constexpr std::string_view kServiceId = "<service_id>";
constexpr std::string_view kPrivate = "<private>";
// The length of "<private>", so the name begins right behind the marker.
constexpr size_t kNameOffset = 9;
constexpr size_t kNamespaceDigits = 8;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr size_t kCompareFrom = 5;
constexpr size_t kCurrentServiceRoom = 64;

struct Descriptor {
    uint32_t tsid = 0;
    uint32_t onid = 0;
    uint32_t sid = 0;
    std::string name;
};

// A 16-bit identifier after a marker found from `from` inside the descriptor.
std::optional<uint32_t> IdentifierAfter(std::string_view descriptor, std::string_view marker,
                                        size_t& from)
{
    size_t at = descriptor.find(marker, from);
    if (at == std::string_view::npos) return std::nullopt;
    // Moving `from` behind the marker makes the next search start there, so the identifiers are
    // found only in the order in which ReadDescriptor asks for them.
    from = at + marker.size();
    return ReadHexNumber(descriptor.substr(from), 4);
}

// The name: pairs of hexadecimal digits up to the next "<", spaces between them skipped. Control
// codes (character-table bytes) are dropped; a zero byte ends the name.
std::string NameOf(std::string_view text)
{
    text = text.substr(0, text.find('<'));
    std::string name;
    size_t i = 0;
    // The limit counts characters kept, not digits read. "05 4F 6E 65" gives "One": the 05 is
    // dropped and the spaces are skipped.
    while (i < text.size() && name.size() < kSubServiceNameRoom) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        auto byte = ReadHexNumber(text.substr(i, 2), 2);
        // A single digit left at the end is no pair; i + 2 then exceeds the size and the name ends
        // with what was read so far.
        if (!byte || i + 2 > text.size()) break;
        i += 2;
        if (*byte == 0) break;
        if (*byte >= 0x20) name += static_cast<char>(*byte);
    }
    return name;
}

std::optional<Descriptor> ReadDescriptor(std::string_view descriptor)
{
    Descriptor d;
    size_t from = 0;
    auto tsid = IdentifierAfter(descriptor, kTransportStream, from);
    // Each search runs only if the one before succeeded, so testing `sid` below covers all three.
    auto onid = tsid ? IdentifierAfter(descriptor, kOriginalNetwork, from) : std::nullopt;
    auto sid = onid ? IdentifierAfter(descriptor, kServiceId, from) : std::nullopt;
    if (!sid) return std::nullopt;
    size_t at = descriptor.find(kPrivate, from);
    if (at == std::string_view::npos) return std::nullopt;
    d.tsid = *tsid;
    d.onid = *onid;
    d.sid = *sid;
    size_t nameStart = at + kNameOffset;
    if (nameStart <= descriptor.size()) d.name = NameOf(descriptor.substr(nameStart));
    return d;
}

// Skips the leading "1:0:7", so a current service written as "1:0:1:" and the same identifiers
// still matches. Text of five characters or fewer gives an empty tail, which no reference built by
// ParseSubServices has.
std::string_view Tail(std::string_view text)
{
    return text.size() > kCompareFrom ? text.substr(kCompareFrom) : std::string_view();
}

}  // namespace

// A plain search for the marker: true does not promise that ParseSubServices finds a usable entry.
bool HasLinkageDescriptors(std::string_view eit)
{
    return eit.find(kDescriptor) != std::string_view::npos;
}

std::vector<SubServiceEntry> ParseSubServices(std::string_view eit, std::string_view streamReference)
{
    std::vector<SubServiceEntry> entries;
    std::vector<std::string_view> fields = ReferenceFields(streamReference);
    if (fields.size() < 7 || !IsHexText(fields[6], kNamespaceDigits)) return entries;
    const std::string_view nameSpace = fields[6];

    std::vector<uint32_t> seen;
    size_t at = eit.find(kDescriptor);
    // `n` counts descriptors, not entries, and goes up on every `continue` too. With three
    // descriptors of which the second is a duplicate, the commands are 60001 and 60003.
    for (int n = 0; at != std::string_view::npos && n < kMaxSubServices; ++n) {
        size_t next = eit.find(kDescriptor, at + kDescriptor.size());
        std::string_view descriptor =
            eit.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
        // Set before the `continue` statements below; otherwise a skipped descriptor would be read
        // again until `n` reached its limit.
        at = next;
        auto d = ReadDescriptor(descriptor);
        if (!d) continue;
        bool duplicate = false;
        // The service identifier alone decides: a descriptor with the same sid but another
        // transport stream is a duplicate too.
        for (uint32_t sid : seen) duplicate = duplicate || sid == d->sid;
        seen.push_back(d->sid);
        if (duplicate) continue;
        char reference[96];
        // A string_view need not end in a zero byte, hence the explicit length for the namespace.
        // %x writes no leading zeros, so 0x0437 appears as "437". Four digits per identifier and
        // eight for the namespace make 36 characters, well within the buffer.
        std::snprintf(reference, sizeof reference, "1:0:7:%x:%x:%x:%.*s:0:0:0:", d->sid, d->tsid,
                      d->onid, static_cast<int>(nameSpace.size()), nameSpace.data());
        entries.push_back({kSubServiceCommandFirst + n, std::move(d->name), reference});
    }
    return entries;
}

void SubServiceMenu::ShowUnavailable()
{
    kind_ = SubServiceMenuKind::Unavailable;
    // With no entries left, PlanCommand finds nothing for any command.
    entries_.clear();
    checked_.reset();
}

void SubServiceMenu::ShowEntries(std::vector<SubServiceEntry> entries,
                                 const std::optional<std::string>& currentServiceReply)
{
    entries_ = std::move(entries);
    // Tests the member, since the parameter has already been moved from.
    kind_ = entries_.empty() ? SubServiceMenuKind::None : SubServiceMenuKind::Entries;
    // Cleared before the early returns: without a usable reply no entry is checked, and
    // PlanCommand offers all of them.
    checked_.reset();
    if (!currentServiceReply) return;
    size_t body = currentServiceReply->find(kHeaderEnd);
    if (body == std::string::npos) return;
    std::string_view current =
        std::string_view(*currentServiceReply).substr(body + kHeaderEnd.size(), kCurrentServiceRoom);
    // A line end after the reference is no part of it.
    while (!current.empty() && (current.back() == '\n' || current.back() == '\r' || current.back() == ' '))
        current.remove_suffix(1);
    // When nothing matches, the menu simply stays without a check mark.
    for (const SubServiceEntry& entry : entries_) {
        if (Tail(entry.reference) == Tail(current)) {
            checked_ = entry.command;
            return;
        }
    }
}

std::optional<std::string> SubServiceMenu::PlanCommand(int command) const
{
    // The checked entry is the service already shown, so there is nothing to switch to.
    if (checked_ && *checked_ == command) return std::nullopt;
    for (const SubServiceEntry& entry : entries_)
        if (entry.command == command) return entry.reference;
    return std::nullopt;
}

}  // namespace satlyx::viewer
