/*
 * Keeps packets in a fixed ring of slots, count_ of them from head_ on, and decodes each PTS as
 * its packet enters. NextSlot claims the slot behind the newest packet, then the append methods
 * fill it or take count_ back if storage fails. Copies live in the slot's own storage, while views
 * point at bytes the caller owns. Whoever shifts those bytes calls MoveViews, and whoever
 * overwrites them calls MaterializeViews first.
 */
#include "capture/pipeline/packet_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "capture/pipeline/pes_packet.h"
#include "capture/pipeline/pts.h"

namespace satlyx::capture {

QueuedPacket QueuedPacket::Of(std::span<const uint8_t> packet)
{
    QueuedPacket result;
    result.payload = PesPayload(packet);
    // Without a payload the header must still end inside the packet: 12 bytes with byte 8 = 5 give
    // min(12, 14) = 12. Below 9 bytes the whole packet counts as header.
    const size_t headerEnd =
        result.payload.empty()
            ? std::min(packet.size(), packet.size() < 9 ? packet.size() : 9 + size_t{packet[8]})
            : static_cast<size_t>(result.payload.data() - packet.data());
    result.header = packet.first(headerEnd);
    result.pts = DecodePts(packet.data(), packet.size());
    return result;
}

PacketQueue::PacketQueue() : slots_(kMaxPackets) {}

uint8_t* PacketQueue::Reserve(Slot& slot, size_t n)
{
    if (slot.capacity < n) {
        // Default-initialised: every byte is written before it is read.
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[n]);
        // Growing does not carry the old bytes over, so it suits only a slot whose stored content
        // is about to be replaced. On failure the old buffer and capacity stay.
        if (!grown) return nullptr;
        slot.storage = std::move(grown);
        slot.capacity = n;
    }
    return slot.storage.get();
}

PacketQueue::Slot& PacketQueue::NextSlot()
{
    if (count_ == kMaxPackets) DropHead();
    // The ring wraps: with head_ 199 and 3 packets, slots 199, 0 and 1 are taken and the next is
    // (199 + 3) % 200 = 2.
    Slot& slot = slots_[(head_ + count_) % kMaxPackets];
    ++count_;
    slot.view = false;
    return slot;
}

void PacketQueue::SetHeader(Slot& slot, uint8_t streamId, bool unitStart, int64_t pts,
                            size_t payload)
{
    WriteQueuedPesHeader(slot.header, streamId, payload, unitStart, pts);
    // This span points into the slot itself, which holds because slots_ is never resized after
    // construction.
    slot.packet.header = {slot.header, sizeof slot.header};
    // Read back, so the value is what the header carries (the low 32 bits of the PTS).
    slot.packet.pts = DecodePts(slot.header, sizeof slot.header);
}

bool PacketQueue::AppendCopy(uint8_t streamId, bool unitStart, int64_t pts,
                             std::span<const uint8_t> payload)
{
    Slot& slot = NextSlot();
    SetHeader(slot, streamId, unitStart, pts, payload.size());
    uint8_t* out = Reserve(slot, payload.size());
    if (!out) {
        slot.packet = {};
        --count_;
        return false;
    }
    if (!payload.empty()) std::memcpy(out, payload.data(), payload.size());
    slot.packet.payload = {out, payload.size()};
    return true;
}

void PacketQueue::AppendView(uint8_t streamId, bool unitStart, int64_t pts,
                             std::span<const uint8_t> payload)
{
    Slot& slot = NextSlot();
    SetHeader(slot, streamId, unitStart, pts, payload.size());
    slot.packet.payload = payload;
    slot.view = true;
}

bool PacketQueue::Push(std::span<const uint8_t> packet)
{
    Slot& slot = NextSlot();
    uint8_t* out = Reserve(slot, packet.size());
    if (!out) {
        --count_;
        return false;
    }
    if (!packet.empty()) std::memcpy(out, packet.data(), packet.size());
    slot.packet = QueuedPacket::Of({out, packet.size()});
    return true;
}

const uint8_t* PacketQueue::OldestViewByte() const
{
    const uint8_t* oldest = nullptr;
    for (size_t i = 0; i < count_; ++i) {
        const Slot& slot = slots_[(head_ + i) % kMaxPackets];
        // Comparing addresses requires that all views lie in one buffer.
        if (slot.view && (!oldest || slot.packet.payload.data() < oldest)) {
            oldest = slot.packet.payload.data();
        }
    }
    return oldest;
}

void PacketQueue::MoveViews(size_t distance)
{
    for (size_t i = 0; i < count_; ++i) {
        Slot& slot = slots_[(head_ + i) % kMaxPackets];
        if (!slot.view) continue;
        slot.packet.payload = {slot.packet.payload.data() - distance, slot.packet.payload.size()};
    }
}

void PacketQueue::MaterializeViews()
{
    for (size_t i = 0; i < count_; ++i) {
        Slot& slot = slots_[(head_ + i) % kMaxPackets];
        if (!slot.view) continue;
        // Cleared even when the copy fails, so later calls of MoveViews leave this slot alone.
        slot.view = false;
        const auto payload = slot.packet.payload;
        uint8_t* out = Reserve(slot, payload.size());
        if (!out) {
            slot.packet.payload = {};
            continue;
        }
        if (!payload.empty()) std::memcpy(out, payload.data(), payload.size());
        slot.packet.payload = {out, payload.size()};
    }
}

void PacketQueue::DropHead()
{
    if (count_ == 0) return;
    Slot& slot = slots_[head_];
    slot.view = false;
    // Resets the spans but keeps storage for reuse. A reference obtained from Head() reads as an
    // empty packet from here on.
    slot.packet = {};
    head_ = (head_ + 1) % kMaxPackets;
    --count_;
}

void PacketQueue::Clear()
{
    while (count_ > 0) DropHead();
    head_ = 0;
}

}  // namespace satlyx::capture
