#include "capture/pipeline/packet_queue.h"

#include <cstring>
#include <new>

#include "capture/pipeline/pts.h"

namespace satlyx::capture {

PacketQueue::PacketQueue() : slots_(kMaxPackets) {}

std::span<const uint8_t> PacketQueue::At(size_t i) const
{
    const Slot& slot = slots_[(head_ + i) % kMaxPackets];
    return {slot.buffer.data(), slot.length};
}

double PacketQueue::PtsAt(size_t i) const
{
    const auto packet = At(i);
    return DecodePts(packet.data(), packet.size());
}

uint8_t* PacketQueue::Append(size_t length)
{
    if (count_ == kMaxPackets) DropHead();
    Slot& slot = slots_[(head_ + count_) % kMaxPackets];
    if (slot.buffer.size() < length) {
        try {
            slot.buffer.resize(length);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    slot.length = length;
    ++count_;
    return slot.buffer.data();
}

bool PacketQueue::Push(std::span<const uint8_t> packet)
{
    uint8_t* out = Append(packet.size());
    if (!out) return false;
    if (!packet.empty()) std::memcpy(out, packet.data(), packet.size());
    return true;
}

void PacketQueue::DropHead()
{
    if (count_ == 0) return;
    slots_[head_].length = 0;
    head_ = (head_ + 1) % kMaxPackets;
    --count_;
}

void PacketQueue::Clear()
{
    head_ = 0;
    count_ = 0;
}

}  // namespace satlyx::capture
