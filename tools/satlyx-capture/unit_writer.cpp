/*
 * Collects bytes in held_ and passes them to the sink up to the newest video unit start, so the
 * open unit stays behind. Program streams are checked pack by pack and elementary video is
 * searched for sequence headers, while audio goes straight through. Flush shortens held_ from the
 * front, so packStart_ and scanned_ must be adjusted with it.
 */
#include "tools/satlyx-capture/unit_writer.h"

#include <algorithm>

namespace satlyx::capture {
namespace {

constexpr size_t kPackSize = 2048;
constexpr size_t kPackHeaderSize = 14;

// The multiplexer writes a system header only into the pack before a video unit start.
bool StartsUnit(const uint8_t* pack)
{
    const uint8_t* header = pack + kPackHeaderSize;
    return header[0] == 0 && header[1] == 0 && header[2] == 1 && header[3] == 0xBB;
}

}  // namespace

bool UnitWriter::Flush(size_t count)
{
    if (count == 0) return true;
    bool ok = sink_(held_.data(), count);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
    return ok;
}

bool UnitWriter::Write(const uint8_t* data, size_t size)
{
    switch (kind_) {
        case StreamKind::ProgramStream:
            return WriteProgramStream(data, size);
        case StreamKind::VideoElementary:
            return WriteVideoElementary(data, size);
        case StreamKind::AudioElementary:
            return sink_(data, size);
    }
    return false;
}

bool UnitWriter::WriteProgramStream(const uint8_t* data, size_t size)
{
    held_.insert(held_.end(), data, data + size);
    while (held_.size() - packStart_ >= kPackSize) {
        if (StartsUnit(held_.data() + packStart_)) {
            // When the unit starts at offset 0 there is nothing before it, and Flush returns true
            // without calling the sink.
            if (!Flush(packStart_)) return false;
            packStart_ = 0;
        }
        packStart_ += kPackSize;
    }
    if (held_.size() > kMaxHeld) {
        // Only complete packs go out; the up to 2047 bytes of an unfinished pack stay and now
        // begin at offset 0.
        size_t whole = packStart_;
        packStart_ = 0;
        return Flush(whole);
    }
    return true;
}

bool UnitWriter::WriteVideoElementary(const uint8_t* data, size_t size)
{
    held_.insert(held_.end(), data, data + size);
    // A sequence header (00 00 01 B3) starts a unit; a start code may straddle two writes.
    size_t from = scanned_ > 3 ? scanned_ - 3 : 0;
    size_t unitStart = 0;
    // Starts at 1 at the earliest, since a header at offset 0 opens the unit being held and has
    // nothing before it to pass on.
    for (size_t i = std::max<size_t>(from, 1); i + 4 <= held_.size(); ++i) {
        if (held_[i] == 0 && held_[i + 1] == 0 && held_[i + 2] == 1 && held_[i + 3] == 0xB3) {
            unitStart = i;
        }
    }
    scanned_ = held_.size();
    if (unitStart > 0) {
        // Counted from the front of held_: with 5000 bytes scanned and a unit at 3000, 2000 remain
        // scanned.
        scanned_ -= unitStart;
        if (!Flush(unitStart)) return false;
    }
    if (held_.size() > kMaxHeld) {
        scanned_ = 0;
        return Flush(held_.size());
    }
    return true;
}

}  // namespace satlyx::capture
