#pragma once
// The sub-service menu: the linked services (other camera views and the like) that the current
// event's linkage descriptors announce, the references the receiver is switched to, and which
// one it shows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satlyx::viewer {

inline constexpr int kSubServiceCommandFirst = 60001;
// The menu's command range holds twenty entries; descriptors after the twentieth are left out.
inline constexpr int kMaxSubServices = 20;
inline constexpr size_t kSubServiceNameRoom = 127;

struct SubServiceEntry {
    int command = 0;
    std::string name;
    std::string reference;  // "1:0:7:sid:tsid:onid:namespace:0:0:0:"
};

// The entries of an EIT page (already converted): descriptor n gets command 60001 + n, a
// descriptor whose service identifier came before uses up its number without an entry. Each
// descriptor's fields are looked for inside it only; one that lacks a field or has an identifier
// out of range is skipped. `streamReference` gives the namespace (field 7); when it is no
// hexadecimal text, no reference can be built and there are no entries.
std::vector<SubServiceEntry> ParseSubServices(std::string_view eit, std::string_view streamReference);

// Whether the EIT page has any linkage descriptor at all.
bool HasLinkageDescriptors(std::string_view eit);

enum class SubServiceMenuKind {
    Unavailable,  // string 15: a transponder channel plays
    None,         // string 23 "keine Unterkanäle"
    Entries,
    Initial,      // "- ? -" from the resource, not built yet
};

class SubServiceMenu {
   public:
    void ShowUnavailable();
    // The entries of an EIT page; the one whose reference equals the current service (the body
    // of a currentService reply, when there was one), compared from the sixth character on, is
    // checked.
    void ShowEntries(std::vector<SubServiceEntry> entries,
                     const std::optional<std::string>& currentServiceReply);

    SubServiceMenuKind Kind() const { return kind_; }
    const std::vector<SubServiceEntry>& Entries() const { return entries_; }
    std::optional<int> Checked() const { return checked_; }

    // The reference a command switches to; nothing for the checked entry and for a command no
    // entry has.
    std::optional<std::string> PlanCommand(int command) const;
    // The receiver took the switch: the check mark moves to that entry.
    void Accept(int command) { checked_ = command; }

   private:
    SubServiceMenuKind kind_ = SubServiceMenuKind::Initial;
    std::vector<SubServiceEntry> entries_;
    std::optional<int> checked_;
};

}  // namespace satlyx::viewer
