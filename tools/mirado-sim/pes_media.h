#pragma once
// One elementary stream as the receiver's streaming server sends it: PES packets of one PID back
// to back. Parsed once into packets with their timestamps, so the streaming server can pace by
// them and loop the media with timestamps that keep counting.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace satlyx::sim {

inline constexpr uint64_t kTimestampWrap = uint64_t{1} << 33;  // PTS/DTS are 33-bit, 90 kHz

// The 5-byte PTS/DTS field: 4-bit prefix, 33-bit value split 3/15/15 with marker bits.
uint64_t ReadTimestamp(const uint8_t* field);
void WriteTimestamp(uint8_t* field, uint64_t value);  // keeps the field's prefix nibble

struct PesPacket {
    size_t offset = 0;
    size_t size = 0;
    std::optional<uint64_t> pts;
    std::optional<uint64_t> dts;
    bool entryPoint = false;  // video: starts with a sequence header; audio: always
};

enum class SyntheticKind { Mpeg2Video, Mpeg1LayerII, Ac3 };

class PesMedia {
   public:
    // Splits a byte stream of PES packets; bytes before the first start code are skipped.
    static std::optional<PesMedia> FromBytes(std::vector<uint8_t> bytes, std::string& error);
    static std::optional<PesMedia> Load(const std::string& path, std::string& error);
    // A stand-in stream with valid packet structure and timestamps (not decodable pictures),
    // used when the generated media are missing.
    static PesMedia Synthetic(SyntheticKind kind, uint32_t seconds);

    const std::vector<PesPacket>& Packets() const { return packets_; }
    std::span<const uint8_t> PacketBytes(size_t index) const;
    bool IsVideo() const { return video_; }
    // The decode time of a packet (DTS, else PTS; a packet without either takes the previous
    // packet's), relative to nothing: raw 90 kHz ticks as in the file.
    uint64_t PacingTime(size_t index) const { return pacing_[index]; }
    uint64_t FirstTime() const { return pacing_.front(); }
    // How long a packet lasts in 90 kHz ticks: up to the next packet's time; the last packet's
    // is estimated (audio: its payload at the stream's ticks per byte; video: the usual step).
    uint64_t Duration(size_t index) const;
    // The media's running time: first timestamp to the end of the last packet, so a pass of
    // this length follows the previous one without a gap.
    uint64_t Length() const { return pacing_.back() - pacing_.front() + lastDuration_; }
    // Video whose first GOP is open: its B-pictures need the picture before the media's start,
    // so a pass that follows another must flag the broken link.
    bool OpensWithOpenGop() const { return openFirstGop_; }
    // First packet at or after `time` (ticks from the file's timeline), backed up to an entry
    // point so a decoder can start there; the packet count when `time` is past the last one.
    size_t StartIndexFor(uint64_t time) const;

   private:
    std::vector<uint8_t> bytes_;
    std::vector<PesPacket> packets_;
    std::vector<uint64_t> pacing_;  // unwrapped, increasing
    uint64_t lastDuration_ = 0;
    bool video_ = false;
    bool openFirstGop_ = false;
};

// Copies a packet and adds `offset` (mod 2^33) to its PTS and DTS.
std::vector<uint8_t> ShiftedPacket(std::span<const uint8_t> packet, uint64_t offset);
// Sets broken_link in the packet's first GOP header when that GOP is open; true when it did.
bool MarkBrokenLink(std::vector<uint8_t>& packet);

}  // namespace satlyx::sim
