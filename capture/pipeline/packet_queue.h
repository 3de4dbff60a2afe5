#pragma once
// Bounded queue of normalised PES packets, oldest first. Appending to a full queue drops the
// oldest packet. Each slot owns its buffer and keeps it across drops, so a steady stream
// allocates nothing once the slots have grown to the packet sizes in use.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace satlyx::capture {

class PacketQueue {
   public:
    static constexpr size_t kMaxPackets = 200;

    PacketQueue();

    size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Packet i counted from the head (0 = oldest); i must be < Size().
    std::span<const uint8_t> At(size_t i) const;
    std::span<const uint8_t> Head() const { return At(0); }
    // PTS of packet i, -1 when it has none.
    double PtsAt(size_t i) const;

    // Adds a packet of length bytes at the tail and returns its buffer for the caller to fill;
    // null (and nothing added) when the buffer cannot be allocated.
    uint8_t* Append(size_t length);
    // Appends a copy of packet; false when it could not be stored.
    bool Push(std::span<const uint8_t> packet);
    void DropHead();
    void Clear();

   private:
    struct Slot {
        std::vector<uint8_t> buffer;
        size_t length = 0;
    };
    std::vector<Slot> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace satlyx::capture
