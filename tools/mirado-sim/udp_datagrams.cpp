/*
 * Cuts a byte stream into numbered datagrams and disturbs their delivery at random. Numbers are
 * given while cutting, so loss, copies and swaps show up to a receiver as gaps, repeats and
 * disorder. The shaper carries its generator and at most one held datagram from call to call.
 */
#include "tools/mirado-sim/udp_datagrams.h"

#include <algorithm>

#include "common/bytes/byte_order.h"

namespace satlyx::sim {

std::vector<Datagram> MakeDatagrams(std::span<const uint8_t> bytes, size_t payloadBytes,
                                    uint32_t& sequence)
{
    std::vector<Datagram> datagrams;
    // payloadBytes must be above zero, as it is the loop's step. Ten bytes at 4 per datagram give
    // slices of 4, 4 and 2.
    for (size_t offset = 0; offset < bytes.size(); offset += payloadBytes) {
        const size_t n = std::min(payloadBytes, bytes.size() - offset);
        Datagram d(n + 4);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, d.begin());
        PutUInt32BE(&d[n], sequence++);
        datagrams.push_back(std::move(d));
    }
    return datagrams;
}

DatagramShaper::DatagramShaper(double lossPercent, double duplicatePercent, double reorderPercent,
                               uint32_t seed)
    : loss_(lossPercent), duplicate_(duplicatePercent), reorder_(reorderPercent), dice_(seed)
{
}

bool DatagramShaper::Roll(double percent)
{
    if (percent <= 0) return false;
    return std::uniform_real_distribution<double>(0, 100)(dice_) < percent;
}

std::vector<Datagram> DatagramShaper::Shape(Datagram datagram)
{
    std::vector<Datagram> out;
    // A loss returns before the held datagram is looked at, which then waits for a later call.
    if (Roll(loss_)) return out;
    const bool twice = Roll(duplicate_);
    if (!held_ && Roll(reorder_)) {
        // Held back and sent after the next datagram, so the two swap places.
        held_ = std::move(datagram);
        return out;
    }
    out.push_back(datagram);
    if (twice) out.push_back(datagram);
    // With A held, B leaves first: B, A, or B, B, A when B is doubled.
    if (held_) {
        out.push_back(std::move(*held_));
        held_.reset();
    }
    return out;
}

}  // namespace satlyx::sim
