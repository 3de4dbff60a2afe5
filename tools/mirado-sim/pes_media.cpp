/*
 * Cuts a byte stream into PES packets and gives each a pacing time on an unwrapped timeline that
 * never runs backwards. FromBytes does the work in order: split, read timestamps, unwrap them,
 * then estimate how long the last packet lasts. Load and Synthetic merely supply its bytes, so
 * generated streams go through the same parser as files. The free functions at the end edit copies
 * of packets for looping, shifting their timestamps or flagging an open GOP, and leave the parsed
 * media untouched.
 */
#include "tools/mirado-sim/pes_media.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "common/bytes/byte_order.h"

namespace satlyx::sim {
namespace {

bool IsStartCode(const uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// Ids below 0xBD belong to video syntax and system headers; 0xBE (padding) and 0xBF (private
// stream 2) are left out, so the splitter does not start a packet at them.
bool IsPesStreamId(uint8_t id)
{
    return id >= 0xBD && id != 0xBE && id != 0xBF;
}

// Stream ids whose packets carry the optional MPEG-2 header with flags and timestamps.
bool HasOptionalHeader(std::span<const uint8_t> p)
{
    return p.size() >= 9 && p[3] != 0xBC && p[3] != 0xBE && p[3] != 0xBF && p[3] != 0xF0 &&
           p[3] != 0xF1 && p[3] != 0xF2 && p[3] != 0xF8 && p[3] != 0xFF && (p[6] & 0xC0) == 0x80;
}

struct TimestampFields {
    std::optional<size_t> pts;  // offsets of the 5-byte fields within the packet
    std::optional<size_t> dts;
};

// A timestamp counts as present when the flags announce it, the header length has room for it and
// the packet really holds its bytes. The PTS needs 14 bytes, 9 of header plus 5, and the DTS
// behind it needs 19. Packets without the MPEG-2 header yield neither.
TimestampFields FindTimestamps(std::span<const uint8_t> p)
{
    TimestampFields fields;
    if (!HasOptionalHeader(p)) return fields;
    const unsigned flags = p[7] >> 6;
    const size_t headerEnd = 9 + size_t{p[8]};
    if (flags >= 2 && headerEnd >= 14 && p.size() >= 14) fields.pts = 9;
    if (flags == 3 && headerEnd >= 19 && p.size() >= 19) fields.dts = 14;
    return fields;
}

// Capped at the packet size, so a header length that points past the end means an empty payload.
size_t PayloadOffset(std::span<const uint8_t> p)
{
    if (!HasOptionalHeader(p)) return 6;
    return std::min(p.size(), 9 + size_t{p[8]});
}

// Looks at the first 64 payload bytes only, so a sequence header further in does not make the
// packet an entry point.
bool StartsWithSequenceHeader(std::span<const uint8_t> p)
{
    const size_t start = PayloadOffset(p);
    const size_t end = std::min(p.size(), start + 64);
    for (size_t i = start; i + 4 <= end; ++i)
        if (IsStartCode(&p[i]) && p[i + 3] == 0xB3) return true;
    return false;
}

constexpr uint8_t kClosedGop = 0x40;  // in the GOP header's last byte, after the time code
constexpr uint8_t kBrokenLink = 0x20;

// Offset of the first GOP header (00 00 01 B8 and its four bytes) in a packet's payload.
std::optional<size_t> FindGopHeader(std::span<const uint8_t> p)
{
    for (size_t i = PayloadOffset(p); i + 8 <= p.size(); ++i)
        if (IsStartCode(&p[i]) && p[i + 3] == 0xB8) return i;
    return std::nullopt;
}

// The length field counts what follows it: 3 bytes of flags and header length, 5 of PTS, then the
// payload. The sum has to fit 16 bits.
void AppendPes(std::vector<uint8_t>& out, uint8_t streamId, uint64_t pts,
               const std::vector<uint8_t>& payload)
{
    const size_t length = 3 + 5 + payload.size();
    const uint8_t head[9] = {
        0,    0,    1, streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
        0x80, 0x80, 5};
    out.insert(out.end(), head, head + 9);
    uint8_t field[5] = {0x20, 0, 0, 0, 0};
    WriteTimestamp(field, pts);
    out.insert(out.end(), field, field + 5);
    out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

uint64_t ReadTimestamp(const uint8_t* f)
{
    return (uint64_t{f[0]} >> 1 & 0x07) << 30 | uint64_t{GetUInt16BE(f + 1)} >> 1 << 15 |
           uint64_t{GetUInt16BE(f + 3)} >> 1;
}

// The value is split into 3, 15 and 15 bits, each followed by a marker bit of 1. With prefix 0x20,
// 90000 becomes 21 00 05 BF 21.
void WriteTimestamp(uint8_t* f, uint64_t value)
{
    value %= kTimestampWrap;
    f[0] = static_cast<uint8_t>((f[0] & 0xF0) | ((value >> 30) & 0x07) << 1 | 1);
    PutUInt16BE(f + 1, static_cast<uint16_t>(((value >> 15) & 0x7FFF) << 1 | 1));
    PutUInt16BE(f + 3, static_cast<uint16_t>((value & 0x7FFF) << 1 | 1));
}

std::optional<PesMedia> PesMedia::FromBytes(std::vector<uint8_t> bytes, std::string& error)
{
    PesMedia media;
    media.bytes_ = std::move(bytes);
    const auto& b = media.bytes_;
    auto nextStart = [&](size_t from, int streamId) {
        for (size_t i = from; i + 4 <= b.size(); ++i)
            if (IsStartCode(&b[i]) && IsPesStreamId(b[i + 3]) &&
                (streamId < 0 || b[i + 3] == streamId))
                return i;
        return b.size();
    };
    size_t pos = nextStart(0, -1);
    // Each round moves on by at least the 6 header bytes, so the loop ends and every stored packet
    // has those 6 bytes.
    while (pos + 6 <= b.size()) {
        const uint8_t id = b[pos + 3];
        const size_t declared = GetUInt16BE(&b[pos + 4]);
        // A declared length of 0 means unbounded: the packet runs to the next start code with the
        // same stream id, or to the end of the data.
        size_t end = declared ? pos + 6 + declared : nextStart(pos + 6, id);
        if (end > b.size()) end = b.size();
        // A bounded packet must be followed by the next start code; otherwise resynchronise.
        if (declared && end + 4 <= b.size() && !IsStartCode(&b[end])) end = nextStart(pos + 6, -1);
        std::span<const uint8_t> p(&b[pos], end - pos);
        PesPacket packet;
        packet.offset = pos;
        packet.size = p.size();
        const auto fields = FindTimestamps(p);
        if (fields.pts) packet.pts = ReadTimestamp(&p[*fields.pts]);
        if (fields.dts) packet.dts = ReadTimestamp(&p[*fields.dts]);
        media.packets_.push_back(packet);
        pos = end;
    }
    if (media.packets_.empty()) {
        error = "no PES packet found";
        return std::nullopt;
    }
    // The first packet's id alone decides: 0xE0 to 0xEF is video, anything else is treated as
    // audio.
    media.video_ = (b[media.packets_.front().offset + 3] & 0xF0) == 0xE0;

    // Pacing times: unwrapped and never decreasing.
    std::optional<uint64_t> last;
    uint64_t wraps = 0;
    std::vector<uint64_t> deltas;
    for (auto& packet : media.packets_) {
        auto span = std::span<const uint8_t>(&b[packet.offset], packet.size);
        packet.entryPoint = !media.video_ || StartsWithSequenceHeader(span);
        const auto stamp = packet.dts ? packet.dts : packet.pts;
        uint64_t time = last.value_or(0);
        if (stamp) {
            uint64_t t = *stamp + wraps;
            // A drop of more than half the 33-bit range is a wrap: after 2^33 - 1800, a stamp of
            // 1800 becomes 2^33 + 1800, a step of 3600. A smaller step back is not a wrap and is
            // held at the previous time below, which keeps the pacing times sorted.
            if (last && t + kTimestampWrap / 2 < *last) {
                wraps += kTimestampWrap;
                t += kTimestampWrap;
            }
            if (last && t > *last) deltas.push_back(t - *last);
            time = last ? std::max(*last, t) : t;
            last = time;
        }
        media.pacing_.push_back(time);
    }
    if (!last) {
        error = "no PES packet carries a timestamp";
        return std::nullopt;
    }
    // Packets before the first timestamp are sent with it.
    size_t firstStamped = 0;
    while (!(media.packets_[firstStamped].pts || media.packets_[firstStamped].dts)) ++firstStamped;
    for (size_t i = 0; i < firstStamped; ++i) media.pacing_[i] = media.pacing_[firstStamped];

    uint64_t typical = 3600;
    if (!deltas.empty()) {
        // The median step is taken, so a few gaps in the recording do not distort it. Without any
        // step the 3600 ticks of one frame at 25 fps stand.
        std::nth_element(deltas.begin(), deltas.begin() + deltas.size() / 2, deltas.end());
        typical = deltas[deltas.size() / 2];
    }
    media.lastDuration_ = typical;
    const auto payloadOf = [&](size_t i) {
        const auto& packet = media.packets_[i];
        return packet.size - PayloadOffset({&b[packet.offset], packet.size});
    };
    if (!media.video_) {
        // Audio packets may hold different numbers of frames (the last one often fewer), so
        // the last one lasts as long as its bytes play at the rate of the others.
        std::vector<double> ticksPerByte;
        for (size_t i = 0; i + 1 < media.packets_.size(); ++i) {
            const uint64_t step = media.pacing_[i + 1] - media.pacing_[i];
            if (step > 0 && payloadOf(i) > 0)
                ticksPerByte.push_back(static_cast<double>(step) /
                                       static_cast<double>(payloadOf(i)));
        }
        if (!ticksPerByte.empty()) {
            std::nth_element(ticksPerByte.begin(), ticksPerByte.begin() + ticksPerByte.size() / 2,
                             ticksPerByte.end());
            // The median rate again ignores outliers. Packets of 576 bytes every 2160 ticks give
            // 3.75 ticks per byte, so a last packet of 288 bytes lasts 1080.
            const double rate = ticksPerByte[ticksPerByte.size() / 2];
            const auto lastPacket = static_cast<uint64_t>(
                std::llround(rate * static_cast<double>(payloadOf(media.packets_.size() - 1))));
            // An empty last payload would give 0, so the typical step is kept instead.
            if (lastPacket > 0) media.lastDuration_ = lastPacket;
        }
    } else {
        const auto first = std::span<const uint8_t>(&b[0] + media.packets_.front().offset,
                                                    media.packets_.front().size);
        // Only the first packet is searched; without a GOP header there the media does not count
        // as opening with an open GOP.
        const auto gop = FindGopHeader(first);
        media.openFirstGop_ = gop && (first[*gop + 7] & kClosedGop) == 0;
    }
    return media;
}

std::optional<PesMedia> PesMedia::Load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto media = FromBytes(std::move(bytes), error);
    if (!media) error = path + ": " + error;
    return media;
}

// The result is dereferenced unchecked, so `seconds` must be at least 1 to produce a packet.
PesMedia PesMedia::Synthetic(SyntheticKind kind, uint32_t seconds)
{
    std::vector<uint8_t> out;
    const uint64_t start = 90000;
    if (kind == SyntheticKind::Mpeg2Video) {
        const uint32_t frames = seconds * 25;
        for (uint32_t n = 0; n < frames; ++n) {
            std::vector<uint8_t> es;
            if (n % 12 == 0) {
                // Sequence header 720x576, 16:9, 25 fps, then a GOP header.
                const uint8_t seq[] = {0,    0,    1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF,
                                       0xE0, 0x18, 0, 0,    1,    0xB8, 0x00, 0x08, 0x00, 0x00};
                es.insert(es.end(), seq, seq + sizeof seq);
            }
            const uint8_t picture[] = {0,
                                       0,
                                       1,
                                       0x00,
                                       static_cast<uint8_t>(n % 12 >> 2),
                                       static_cast<uint8_t>((n % 12) << 6 | (n % 12 ? 0x10 : 0x08)),
                                       0xFF,
                                       0xF8,
                                       0,
                                       0,
                                       1,
                                       0x01};
            es.insert(es.end(), picture, picture + sizeof picture);
            // The filler has no zero bytes, so no start code can appear inside it.
            es.resize(es.size() + (n % 12 == 0 ? 12000 : 5000), 0x55);
            AppendPes(out, 0xE0, start + n * 3600ull, es);
        }
    } else if (kind == SyntheticKind::Mpeg1LayerII) {
        // Silent MPEG-1 Layer II frames, 48 kHz, 192 kbit/s: header and zero allocation.
        const uint32_t frames = seconds * 1000 / 24;
        // One frame is 1152 samples, 24 ms or 2160 ticks; 30 seconds make 1250 frames, exactly as
        // long as 750 video frames.
        for (uint32_t n = 0; n < frames; ++n) {
            std::vector<uint8_t> frame(576, 0);
            frame[0] = 0xFF;
            frame[1] = 0xFD;
            frame[2] = 0xA4;
            AppendPes(out, 0xC0, start + n * 2160ull, frame);
        }
    } else {
        // AC-3 sync frames, 48 kHz, 448 kbit/s (1792 bytes, 32 ms each).
        const uint32_t frames = seconds * 1000 / 32;
        // The division rounds down: 30 seconds make 937 frames, 1440 ticks short of the video.
        // MediaLoop makes up for it by repeating the last packet in every second pass.
        for (uint32_t n = 0; n < frames; ++n) {
            std::vector<uint8_t> frame(1792, 0);
            frame[0] = 0x0B;
            frame[1] = 0x77;
            frame[4] = 0x1C;
            frame[5] = 0x40;
            AppendPes(out, 0xBD, start + n * 2880ull, frame);
        }
    }
    std::string error;
    return *FromBytes(std::move(out), error);
}

std::span<const uint8_t> PesMedia::PacketBytes(size_t index) const
{
    const auto& p = packets_[index];
    return {&bytes_[p.offset], p.size};
}

// The binary search relies on the sorted pacing times. In synthetic video, which starts at 90000,
// time 140000 finds packet 14 and backs up to 12, the last with a sequence header. If no entry
// point precedes, the result is packet 0.
size_t PesMedia::StartIndexFor(uint64_t time) const
{
    size_t index = static_cast<size_t>(std::lower_bound(pacing_.begin(), pacing_.end(), time) -
                                       pacing_.begin());
    if (index >= packets_.size()) return packets_.size();
    while (index > 0 && !packets_[index].entryPoint) --index;
    return index;
}

uint64_t PesMedia::Duration(size_t index) const
{
    return index + 1 < pacing_.size() ? pacing_[index + 1] - pacing_[index] : lastDuration_;
}

// A closed GOP needs nothing from before it, so it is left alone and the result is false.
bool MarkBrokenLink(std::vector<uint8_t>& packet)
{
    const auto gop = FindGopHeader(packet);
    if (!gop || (packet[*gop + 7] & kClosedGop)) return false;
    packet[*gop + 7] |= kBrokenLink;
    return true;
}

std::vector<uint8_t> ShiftedPacket(std::span<const uint8_t> packet, uint64_t offset)
{
    std::vector<uint8_t> copy(packet.begin(), packet.end());
    if (offset % kTimestampWrap == 0) return copy;
    const auto fields = FindTimestamps(copy);
    // The sum may overflow 64 bits harmlessly, since WriteTimestamp reduces it modulo 2^33, which
    // divides 2^64.
    for (const auto& at : {fields.pts, fields.dts})
        if (at) WriteTimestamp(&copy[*at], ReadTimestamp(&copy[*at]) + offset);
    return copy;
}

}  // namespace satlyx::sim
