#pragma once
// The receiver's channel list as the control API last delivered it, read entry by entry through
// the parameter interface.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace satlyx::capture {

class ChannelTable {
   public:
    static constexpr size_t kCapacity = 16384;
    static constexpr size_t kNameField = 264;

    // Index of the last entry, -1 when empty.
    int64_t LastIndex() const { return static_cast<int64_t>(entries_.size()) - 1; }
    // Entry index must be in 0..LastIndex().
    uint64_t Number(size_t index) const { return entries_[index].number; }
    const std::string& Name(size_t index) const { return entries_[index].name; }

    void Clear() { entries_.clear(); }
    // False when the table is full; the name is cut to 263 characters.
    bool Add(uint32_t number, std::string_view name);

   private:
    struct Entry {
        uint64_t number;
        std::string name;
    };
    std::vector<Entry> entries_;
};

}  // namespace satlyx::capture
