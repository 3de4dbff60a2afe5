#pragma once
// Bounded queue of normalised PES packets, oldest first. Appending to a full queue drops the
// oldest packet. A packet is its PES header and its payload; the payload is either copied into
// the queue or, for the video input stage, left where it lies in the input buffer (a view), so
// that a picture's bytes are copied once on their way from the input to the output pack. Each
// slot keeps its buffer across drops, so a steady stream allocates nothing once the slots have
// grown to the packet sizes in use.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace satlyx::capture {

// A packet as the queue holds it. The header is the 14-byte header of a queued packet (or
// everything before the payload of a packet pushed whole); the payload need not follow it.
struct QueuedPacket {
    std::span<const uint8_t> header;
    std::span<const uint8_t> payload;
    double pts = -1;  // decoded from the header, -1 when it has none

    // Header and payload of a packet that lies whole in one buffer, as PesPayload and PesPts
    // read it.
    static QueuedPacket Of(std::span<const uint8_t> packet);

    uint8_t StreamId() const { return header.size() > 3 ? header[3] : 0; }
    // Bit 0 of byte 6 of a video packet: the packet starts a unit.
    bool UnitStart() const { return header.size() > 6 && (header[6] & 0x01) != 0; }
    size_t Size() const { return header.size() + payload.size(); }
};

class PacketQueue {
   public:
    static constexpr size_t kMaxPackets = 200;

    PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Packet i counted from the head (0 = oldest); i must be < Size().
    const QueuedPacket& At(size_t i) const { return slots_[(head_ + i) % kMaxPackets].packet; }
    const QueuedPacket& Head() const { return At(0); }
    // PTS of packet i, -1 when it has none.
    double PtsAt(size_t i) const { return At(i).pts; }

    // Appends a packet with a queued-packet header (00 00 01 streamId, length, 0x81 or 0x80,
    // 0x80, 5, pts) and a copy of payload. False (and nothing appended) when the copy cannot be
    // stored.
    bool AppendCopy(uint8_t streamId, bool unitStart, int64_t pts,
                    std::span<const uint8_t> payload);
    // The same, but the payload stays where it lies: the caller keeps those bytes unchanged
    // until the packet is dropped or MaterializeViews has run.
    void AppendView(uint8_t streamId, bool unitStart, int64_t pts,
                    std::span<const uint8_t> payload);
    // Appends a copy of a whole packet as it lies in one buffer; false when it could not be
    // stored.
    bool Push(std::span<const uint8_t> packet);

    // The lowest byte any view points at, null when the queue holds no view.
    const uint8_t* OldestViewByte() const;
    // The bytes the views point at were moved down by distance: the views follow them.
    void MoveViews(size_t distance);
    // Copies the payload of every view into the queue, so the bytes it pointed at may change.
    // A payload that cannot be stored becomes empty (the packet keeps its header and place).
    void MaterializeViews();

    void DropHead();
    void Clear();

   private:
    struct Slot {
        std::unique_ptr<uint8_t[]> storage;
        size_t capacity = 0;
        uint8_t header[14] = {};
        bool view = false;
        QueuedPacket packet;
    };
    // Storage for at least n bytes; null when it cannot be allocated.
    static uint8_t* Reserve(Slot& slot, size_t n);
    Slot& NextSlot();
    void SetHeader(Slot& slot, uint8_t streamId, bool unitStart, int64_t pts, size_t payload);

    std::vector<Slot> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace satlyx::capture
