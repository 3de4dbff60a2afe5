#include "capture/stream/stream_rules.h"

#include <cstdio>

#include "common/bytes/byte_order.h"

namespace satlyx::capture {

std::string StreamRequest(int32_t pid, uint16_t udpPort)
{
    char line[64];
    if (udpPort != 0) {
        std::snprintf(line, sizeof line, "GET /%x,%d HTTP/1.0\r\n\r\n", static_cast<unsigned>(pid),
                      static_cast<int>(udpPort));
    } else {
        std::snprintf(line, sizeof line, "GET /%x HTTP/1.0\r\n\r\n", static_cast<unsigned>(pid));
    }
    return line;
}

std::optional<Datagram> SplitDatagram(const uint8_t* data, size_t length)
{
    if (length < 4) {
        return std::nullopt;
    }
    return Datagram{length - 4, GetUInt32BE(data + length - 4)};
}

uint32_t OutputQueueCapacity(bool videoWanted, bool audioWanted)
{
    if (videoWanted && audioWanted) return 4718592;
    if (videoWanted) return 4194304;
    if (audioWanted) return 524288;
    return 0;
}

HandOver ChooseHandOver(bool videoOpen, bool audioOpen, bool programStreamPinConnected)
{
    if (videoOpen && audioOpen) {
        return programStreamPinConnected ? HandOver::Multiplex : HandOver::Nothing;
    }
    if (videoOpen) return HandOver::VideoElementary;
    if (audioOpen) return HandOver::AudioElementary;
    return HandOver::Nothing;
}

DatagramOrder SequenceTracker::Receive(uint32_t sequence)
{
    const uint32_t ahead = sequence - expected_;
    const uint32_t behind = expected_ - sequence;
    DatagramOrder order = DatagramOrder::Restart;
    if (!started_ || ahead == 0) {
        order = DatagramOrder::Next;
    } else if (ahead <= kMaxLoss) {
        order = DatagramOrder::AfterLoss;
    } else if (behind <= kMaxLoss) {
        return DatagramOrder::Late;
    }
    started_ = true;
    expected_ = sequence + 1;
    return order;
}

}  // namespace satlyx::capture
