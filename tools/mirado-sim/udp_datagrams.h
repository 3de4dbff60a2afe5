#pragma once
// Datagrams of the UDP stream: slices of the PES byte stream, each followed by a 4-byte
// big-endian sequence number, and the loss, duplication and reordering faults applied to them.

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace satlyx::sim {

using Datagram = std::vector<uint8_t>;

// Cuts `bytes` into datagrams of at most `payloadBytes` PES bytes; numbers them from `sequence`,
// which is advanced by one per datagram.
std::vector<Datagram> MakeDatagrams(std::span<const uint8_t> bytes, size_t payloadBytes,
                                    uint32_t& sequence);

class DatagramShaper {
   public:
    DatagramShaper(double lossPercent, double duplicatePercent, double reorderPercent,
                   uint32_t seed);
    // The datagrams to send now in place of `datagram` (none, one, two, or it and a held one).
    std::vector<Datagram> Shape(Datagram datagram);

   private:
    bool Roll(double percent);

    double loss_, duplicate_, reorder_;
    std::mt19937 dice_;
    std::optional<Datagram> held_;
};

}  // namespace satlyx::sim
