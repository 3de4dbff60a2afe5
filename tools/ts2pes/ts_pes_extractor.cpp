#include "tools/ts2pes/ts_pes_extractor.h"

#include <utility>

namespace satlyx {

TsPesExtractor::TsPesExtractor(uint16_t pid, Sink sink) : pid_(pid), sink_(std::move(sink)) {}

void TsPesExtractor::Feed(std::span<const uint8_t> bytes)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    Process(false);
}

void TsPesExtractor::Finish()
{
    Process(true);
    counts_.skippedBytes += pending_.size();
    pending_.clear();
}

void TsPesExtractor::Process(bool atEnd)
{
    size_t pos = 0;
    const size_t size = pending_.size();
    while (size - pos >= kTsPacketSize) {
        // A sync byte starts a packet when the previous packet ended right there, or when the
        // next packet starts with a sync byte too (or the input ends), so a stray 0x47 in
        // garbage does not fake a packet while a good packet followed by garbage is kept.
        const size_t next = pos + kTsPacketSize;
        if (pending_[pos] == kTsSyncByte && !afterPacket_ && next >= size && !atEnd) {
            break;  // wait for the bytes that confirm it
        }
        const bool confirmed = afterPacket_ || next >= size || pending_[next] == kTsSyncByte;
        if (pending_[pos] != kTsSyncByte || !confirmed) {
            afterPacket_ = false;
            ++pos;
            ++counts_.skippedBytes;
            continue;
        }
        HandlePacket(&pending_[pos]);
        pos = next;
        afterPacket_ = true;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void TsPesExtractor::HandlePacket(const uint8_t* packet)
{
    const uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    if (pid != pid_) {
        return;
    }
    const bool transportError = (packet[1] & 0x80) != 0;
    const bool unitStart = (packet[1] & 0x40) != 0;
    const int adaptationControl = (packet[3] >> 4) & 0x03;
    const int continuity = packet[3] & 0x0F;
    const bool hasPayload = (adaptationControl & 0x01) != 0;
    if (transportError || adaptationControl == 0) {
        ++counts_.damagedPackets;
        return;
    }
    size_t payloadStart = 4;
    if ((adaptationControl & 0x02) != 0) {
        payloadStart = 5 + size_t{packet[4]};
        if (payloadStart > kTsPacketSize || (hasPayload && payloadStart == kTsPacketSize)) {
            ++counts_.damagedPackets;
            return;
        }
    }
    if (!hasPayload) {
        return;  // the counter does not advance on packets without payload
    }
    if (lastContinuity_ >= 0) {
        if (continuity == lastContinuity_) {
            ++counts_.duplicates;
            return;
        }
        if (continuity != ((lastContinuity_ + 1) & 0x0F)) {
            ++counts_.continuityErrors;
        }
    }
    lastContinuity_ = continuity;
    if (!started_) {
        if (!unitStart) {
            return;
        }
        started_ = true;
    }
    ++counts_.packets;
    counts_.payloadBytes += kTsPacketSize - payloadStart;
    sink_(std::span<const uint8_t>(packet + payloadStart, kTsPacketSize - payloadStart));
}

}  // namespace satlyx
