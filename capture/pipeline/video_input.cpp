// Video input stage: cuts the received video bytes into units that start at a sequence header
// and queues each unit as picture packets with stepped timestamps.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/pipeline/start_code_scan.h"
#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::capture {

namespace {
constexpr size_t kMinUnitSearch = 64;
// Once this much of the input buffer lies behind the bytes still in use, they move down to its
// start, so the stream cycles through a small part of the buffer that stays in the processor's
// cache instead of through all of it.
constexpr size_t kEarlyCompaction = 1024 * 1024;
constexpr size_t kSequenceHeaderCheck = 16;
constexpr size_t kMinUnitLength = 12;
constexpr double kDiscontinuityLimit = 90000;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kPictureStartCode = 0x00;

bool IsVideoPesId(uint8_t id)
{
    return id >= 0xE0 && id <= 0xEF;
}

// A PES header at p with available bytes is complete enough to read its PTS flag and PTS.
bool PesHeaderComplete(const uint8_t* p, size_t available)
{
    return available >= 9 && ((p[7] & 0x80) == 0 || available >= 14);
}

// The plausibility test that tells a real sequence header from start-code emulation.
bool PlausibleSequenceHeader(const uint8_t* h)
{
    const bool hasWidth = h[4] != 0 || (h[5] & 0xF0) != 0;
    const bool hasHeight = (h[5] & 0x0F) != 0 || h[6] != 0;
    const bool marker = (h[10] & 0x20) != 0;
    const bool constrained = (h[11] & 0x04) != 0;
    return hasWidth && hasHeight && marker && !constrained;
}

// Smallest i >= from with i < len - 4 and a picture start code 00 00 01 00 at p + i, else len.
size_t FindPictureStart(const uint8_t* p, size_t len, size_t from)
{
    if (len < 4) return len;
    const size_t limit = len - 4;
    for (size_t i = FindStartCodePrefix(p, from, limit); i < limit;
         i = FindStartCodePrefix(p, i + 1, limit)) {
        if (p[i + 3] == kPictureStartCode) return i;
    }
    return len;
}
}  // namespace

size_t StreamPipeline::ScanUnit(size_t unit, size_t rem)
{
    const uint8_t* const u = videoInput_.get() + unit;
    UnitScan& scan = unitScan_;
    if (scan.unit != unit) {
        scan.unit = unit;
        scan.resume = kMinUnitLength;
        scan.pictures = 0;
        scan.sourcePtsJump = false;
        scan.nextUnitPts = kUnknownPts;
        scan.queuedPictures = 0;
        scan.queuedUpTo = 0;
        scan.smallestQueued = 0;
        // The unit's end is only looked for from offset 12 on, but a picture may start earlier.
        for (size_t i = FindStartCodePrefix(u, 1, kMinUnitLength); i < kMinUnitLength;
             i = FindStartCodePrefix(u, i + 1, kMinUnitLength)) {
            if (u[i + 3] == kPictureStartCode) {
                scan.pictureStarts[scan.pictures++] = static_cast<uint32_t>(i);
            }
        }
    }
    const size_t limit = rem - 4;
    const double pictureStep = 90000.0 / frameRate_;
    size_t i = FindStartCodePrefix(u, scan.resume, limit);
    for (; i < limit; i = FindStartCodePrefix(u, i + 1, limit)) {
        const uint8_t code = u[i + 3];
        if (code == kSequenceHeaderCode) return i;
        if (code == kPictureStartCode) {
            scan.nextUnitPts = kUnknownPts;
            if (scan.pictures < kRecordedPictures) {
                scan.pictureStarts[scan.pictures] = static_cast<uint32_t>(i);
            }
            ++scan.pictures;
        } else if (IsVideoPesId(code)) {
            if (!PesHeaderComplete(u + i, rem - i)) break;  // read it with the next push
            // The source's own timestamp of the picture that starts next, against the clock the
            // unit is stamped with: the clock steps in transmission order and the source in
            // presentation order, a few pictures apart, far below the limit.
            const double sourcePts = DecodePts(u + i, rem - i);
            scan.nextUnitPts = sourcePts;
            if (sourcePts >= 0 && currentVideoPts_ >= 0) {
                // The clock has already moved on by the pictures queued from this unit.
                const double clock =
                    currentVideoPts_ +
                    static_cast<double>(scan.pictures - scan.queuedPictures) * pictureStep;
                if (std::fabs(PtsDiff(sourcePts, clock)) > kDiscontinuityLimit) {
                    scan.sourcePtsJump = true;
                }
            }
        }
    }
    scan.resume = std::min(i, limit);
    return 0;
}

StreamPipeline::UnitSearch StreamPipeline::FindVideoUnit(size_t offset, size_t len)
{
    UnitSearch result;
    if (len < kMinUnitSearch) return result;
    const uint8_t* const p = videoInput_.get() + offset;
    const size_t scanLimit = len - 4;
    size_t s = 0;
    for (;;) {
        s = FindStartCodePrefix(p, s, scanLimit);
        if (s >= scanLimit) {
            result.start = s;
            return result;
        }
        const uint8_t id = p[s + 3];
        if (id == kSequenceHeaderCode) {
            const size_t rem = len - s;
            if (rem < kSequenceHeaderCheck) {
                result.start = s;
                return result;
            }
            if (!PlausibleSequenceHeader(p + s)) {
                s += 1;
                if (rem >= kMinUnitSearch) continue;
                result.start = s;
                return result;
            }
            Reached(kFirstSequenceHeader);
            result.start = s;
            result.unitLength = ScanUnit(offset + s, rem);
            return result;
        }
        if (IsVideoPesId(id)) {
            // The PES header must be complete before its PTS can be read; otherwise keep it
            // for the next push.
            const size_t available = len - s;
            if (!PesHeaderComplete(p + s, available)) {
                result.start = s;
                return result;
            }
            currentVideoPts_ = DecodePts(p + s, available);
        }
        s += 1;
    }
}

void StreamPipeline::QueuePicture(const uint8_t* unit, size_t from, size_t to)
{
    UnitScan& scan = unitScan_;
    const size_t pictureLength = to - from;
    bool first = scan.queuedPictures == 0;
    size_t pos = from;
    size_t remaining = pictureLength;
    while (pos < to) {
        const size_t d = std::min(to - pos, kMaxVideoPayload);
        const double done =
            1.0 - static_cast<double>(remaining) / static_cast<double>(pictureLength);
        const auto pts = static_cast<int64_t>(std::trunc(currentVideoPts_)) +
                         static_cast<int64_t>(std::trunc(90000.0 * done / frameRate_));
        // The payload stays in the input buffer until the packet is written.
        videoQueue_.AppendView(0xE0, first, pts, {unit + pos, d});
        Reached(kFirstPictureQueued);
        const auto clockStep = static_cast<uint64_t>(std::trunc(done * 10000000.0 / frameRate_));
        sampleClock_.store(sampleClock_.load(std::memory_order_relaxed) + clockStep,
                           std::memory_order_relaxed);
        first = false;
        pos += d;
        remaining -= d;
    }
    currentVideoPts_ += 90000.0 / frameRate_;
    ++scan.queuedPictures;
    scan.queuedUpTo = to;
    scan.smallestQueued =
        scan.smallestQueued > 0 ? std::min(scan.smallestQueued, pictureLength) : pictureLength;
}

void StreamPipeline::QueueWholePictures(size_t unitOffset)
{
    UnitScan& scan = unitScan_;
    const uint8_t* const unit = videoInput_.get() + unitOffset;
    const size_t known = std::min(scan.pictures, kRecordedPictures);
    // The first picture runs from the sequence header to the second picture start; each later
    // one to the start of the next.
    while (scan.queuedPictures + 1 < known) {
        QueuePicture(unit, scan.queuedUpTo, scan.pictureStarts[scan.queuedPictures + 1]);
    }
}

void StreamPipeline::PacketizeVideoUnit(size_t unitOffset, size_t length)
{
    const uint8_t* const unit = videoInput_.get() + unitOffset;
    UnitScan& scan = unitScan_;
    const size_t recorded = std::min(scan.pictures, kRecordedPictures);
    const size_t limit = length - 4;
    size_t cursor = 0;
    // FindPictureStart for this unit, answered from the picture starts its scan recorded.
    const auto pictureStart = [&](size_t from) -> size_t {
        while (cursor < recorded && scan.pictureStarts[cursor] < from) ++cursor;
        if (cursor < recorded)
            return scan.pictureStarts[cursor] < limit ? scan.pictureStarts[cursor] : length;
        if (scan.pictures <= kRecordedPictures) return length;
        // More pictures than were recorded: the rest lie behind the last recorded one.
        const size_t lastRecorded = scan.pictureStarts[kRecordedPictures - 1];
        return FindPictureStart(unit, length, std::max(from, lastRecorded + 1));
    };

    size_t pos = scan.queuedUpTo;
    size_t end =
        scan.queuedPictures == 0 ? pictureStart(pictureStart(0) + 1) : pictureStart(pos + 1);
    while (pos < length) {
        QueuePicture(unit, pos, end);
        pos = end;
        if (pos < length) end = pictureStart(pos + 1);
    }
    smallestPicture_ = lastUnitSmallestPicture_ > 0
                           ? std::min(scan.smallestQueued, lastUnitSmallestPicture_)
                           : scan.smallestQueued;
    lastUnitSmallestPicture_ = scan.smallestQueued;
}

void StreamPipeline::CompactVideoInput()
{
    // Queued packets point into the bytes about to be overwritten.
    videoQueue_.MaterializeViews();
    std::memmove(videoInput_.get(), videoInput_.get() + videoBegin_, videoFill_);
    unitScan_.unit = unitScan_.unit != kNoUnit && unitScan_.unit >= videoBegin_
                         ? unitScan_.unit - videoBegin_
                         : kNoUnit;
    videoBegin_ = 0;
}

void StreamPipeline::MoveVideoInputDown()
{
    uint8_t* const base = videoInput_.get();
    const uint8_t* const oldestView = videoQueue_.OldestViewByte();
    const size_t from =
        oldestView ? std::min(static_cast<size_t>(oldestView - base), videoBegin_) : videoBegin_;
    const size_t keep = videoBegin_ + videoFill_ - from;
    // Worth it only while what moves is small against what is freed.
    if (from < kEarlyCompaction || keep > from / 2) return;
    std::memmove(base, base + from, keep);
    videoQueue_.MoveViews(from);
    unitScan_.unit =
        unitScan_.unit != kNoUnit && unitScan_.unit >= from ? unitScan_.unit - from : kNoUnit;
    videoBegin_ -= from;
}

uint8_t* StreamPipeline::VideoInputRoom(size_t n)
{
    const size_t end = videoBegin_ + videoFill_;
    return end + n <= kVideoInputCapacity ? videoInput_.get() + end : nullptr;
}

void StreamPipeline::PushVideo(const uint8_t* data, size_t n)
{
    if (n == 0 && videoFill_ == 0) return;
    if (videoFill_ + n > kVideoInputCapacity) {
        videoQueue_.MaterializeViews();
        videoBegin_ = 0;
        videoFill_ = 0;
        unitScan_.unit = kNoUnit;
        videoSkipped_ = 0;
        n = std::min(n, kVideoInputCapacity);
    } else if (videoBegin_ + videoFill_ + n > kVideoInputCapacity) {
        CompactVideoInput();
    } else if (videoBegin_ >= kEarlyCompaction) {
        MoveVideoInputDown();
    }
    // Bytes received into the room behind the input are already in place, or lie a little
    // further on when the input has moved since.
    uint8_t* const tail = videoInput_.get() + videoBegin_ + videoFill_;
    if (n > 0 && data != tail) std::memmove(tail, data, n);
    videoFill_ += n;
    if (videoSkip_ != VideoSkip::None) {
        videoSkipped_ += n;
        if (!SkipDamagedVideo()) return;
    }

    const size_t end = videoBegin_ + videoFill_;
    size_t pos = videoBegin_;
    while (pos < end) {
        const UnitSearch unit = FindVideoUnit(pos, end - pos);
        if (previousVideoPts_ != kUnknownPts && !waitingForSync() &&
            std::fabs(PtsDiff(previousVideoPts_, currentVideoPts_)) > kDiscontinuityLimit) {
            discontinuity_ = true;
        }
        previousVideoPts_ = currentVideoPts_;
        if (unit.unitLength == 0) {
            pos += unit.start;
            // A unit still growing: its pictures that are whole go now.
            if (unitScan_.unit == pos && currentVideoPts_ >= 0) {
                if (unitScan_.sourcePtsJump && !waitingForSync()) discontinuity_ = true;
                QueueWholePictures(pos);
                previousVideoPts_ = currentVideoPts_;
            }
            break;
        }
        // Lost input inside the unit shows only in the source timestamps it carries.
        if (unitScan_.sourcePtsJump && !waitingForSync()) discontinuity_ = true;
        if (currentVideoPts_ >= 0) {
            PacketizeVideoUnit(pos + unit.start, unit.unitLength);
            // Compare the next unit with the time this one ends at, not the one it began at:
            // a unit of many pictures is not a jump.
            previousVideoPts_ = currentVideoPts_;
            // The picture clock counts pictures in transmission order. With B-pictures a unit
            // may hold more or fewer pictures than the time it spans (the first GOP of an open
            // GOP stream, a GOP of changing length), so the next unit starts at the source's
            // own timestamp of its first picture when the source gives one.
            if (unitScan_.nextUnitPts >= 0) currentVideoPts_ = unitScan_.nextUnitPts;
        }
        unitScan_.unit = kNoUnit;
        pos += unit.start + unit.unitLength;
    }
    videoBegin_ = pos;
    videoFill_ = end - pos;
}

void StreamPipeline::EndVideoInput()
{
    const size_t end = videoBegin_ + videoFill_;
    const UnitSearch unit = FindVideoUnit(videoBegin_, videoFill_);
    const size_t start = videoBegin_ + unit.start;
    const uint8_t* const header = videoInput_.get() + start;
    // The last unit has no sequence header behind it to end it; the end of the input does.
    if (unit.unitLength == 0 && end - start >= kSequenceHeaderCheck && header[0] == 0 &&
        header[1] == 0 && header[2] == 1 && header[3] == kSequenceHeaderCode &&
        PlausibleSequenceHeader(header) && currentVideoPts_ >= 0) {
        PacketizeVideoUnit(start, end - start);
    }
    unitScan_.unit = kNoUnit;
    videoBegin_ = end;
    videoFill_ = 0;
    videoEnded_ = true;
}

}  // namespace satlyx::capture
