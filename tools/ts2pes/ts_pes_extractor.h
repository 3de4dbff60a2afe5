#pragma once
// Pulls the PES bytes of one PID out of an MPEG transport stream, as a receiver's streaming server
// sends them: the payloads of that PID back to back, from its first payload unit start on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace satlyx {

inline constexpr size_t kTsPacketSize = 188;
inline constexpr uint8_t kTsSyncByte = 0x47;

struct TsPesCounts {
    uint64_t packets = 0;           // packets of the PID whose payload was written
    uint64_t payloadBytes = 0;      // bytes handed to the sink
    uint64_t skippedBytes = 0;      // bytes dropped while looking for the sync byte
    uint64_t continuityErrors = 0;  // gaps in the PID's continuity counter
    uint64_t duplicates = 0;        // repeated packets that were left out
    uint64_t damagedPackets = 0;    // error flag set or impossible adaptation field length
};

class TsPesExtractor {
   public:
    using Sink = std::function<void(std::span<const uint8_t>)>;

    TsPesExtractor(uint16_t pid, Sink sink);

    // Takes the next slice of the transport stream; slices may cut packets anywhere.
    void Feed(std::span<const uint8_t> bytes);
    // Processes what is still held back at the end of the input.
    void Finish();

    const TsPesCounts& Counts() const { return counts_; }
    bool SawPayloadStart() const { return started_; }

   private:
    void Process(bool atEnd);
    void HandlePacket(const uint8_t* packet);

    uint16_t pid_;
    Sink sink_;
    std::vector<uint8_t> pending_;
    // The held-back bytes begin where an accepted packet ended; the input is taken to start on
    // a packet boundary.
    bool afterPacket_ = true;
    bool started_ = false;
    int lastContinuity_ = -1;
    TsPesCounts counts_;
};

}  // namespace satlyx
