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
constexpr size_t kSequenceHeaderCheck = 16;
constexpr size_t kMinUnitLength = 12;
constexpr double kDiscontinuityLimit = 90000;

bool IsVideoPesId(uint8_t id)
{
    return id >= 0xE0 && id <= 0xEF;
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
        if (p[i + 3] == 0x00) return i;
    }
    return len;
}
}  // namespace

StreamPipeline::UnitSearch StreamPipeline::FindVideoUnit(const uint8_t* p, size_t len)
{
    UnitSearch result;
    if (len < kMinUnitSearch) return result;
    // A resumed search only applies to the unit already found at the front of the buffer.
    const size_t resume = p == videoInput_.get() ? videoSearchResume_ : 0;
    videoSearchResume_ = 0;
    const size_t scanLimit = len - 4;
    size_t s = 0;
    for (;;) {
        s = FindStartCodePrefix(p, s, scanLimit);
        if (s >= scanLimit) {
            result.start = s;
            return result;
        }
        const uint8_t id = p[s + 3];
        if (id == 0xB3) {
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
            result.start = s;
            const size_t nextLimit = rem - 4;
            const size_t from = std::max(kMinUnitLength, s == 0 ? resume : 0);
            for (size_t i = FindStartCodePrefix(p + s, from, nextLimit); i < nextLimit;
                 i = FindStartCodePrefix(p + s, i + 1, nextLimit)) {
                if (p[s + i + 3] == 0xB3) {
                    result.unitLength = i;
                    return result;
                }
            }
            // Everything before nextLimit is searched. The caller keeps this header and moves
            // it to the front of the input, where the next search resumes.
            videoSearchResume_ = nextLimit;
            return result;
        }
        if (IsVideoPesId(id)) {
            // The PES header must be complete before its PTS can be read; otherwise keep it
            // for the next push.
            const size_t available = len - s;
            if (available < 9 || ((p[s + 7] & 0x80) != 0 && available < 14)) {
                result.start = s;
                return result;
            }
            currentVideoPts_ = DecodePts(p + s, available);
        }
        s += 1;
    }
}

void StreamPipeline::PacketizeVideoUnit(const uint8_t* unit, size_t length)
{
    bool first = true;
    size_t pos = 0;
    size_t end = FindPictureStart(unit, length, FindPictureStart(unit, length, 0) + 1);
    size_t pictureLength = end;
    size_t remaining = end;
    for (;;) {
        const size_t d = std::min(end - pos, kMaxVideoPayload);
        const double done =
            1.0 - static_cast<double>(remaining) / static_cast<double>(pictureLength);
        const auto pts = static_cast<int64_t>(std::trunc(currentVideoPts_)) +
                         static_cast<int64_t>(std::trunc(90000.0 * done / frameRate_));
        // A packet that cannot be stored is lost; the time line goes on as if it were queued.
        if (uint8_t* out = videoQueue_.Append(d + kQueuedPesHeaderSize)) {
            WriteQueuedPesHeader(out, 0xE0, d, first, pts);
            std::memcpy(out + kQueuedPesHeaderSize, unit + pos, d);
        }
        const auto clockStep = static_cast<uint64_t>(std::trunc(done * 10000000.0 / frameRate_));
        sampleClock_.store(sampleClock_.load(std::memory_order_relaxed) + clockStep,
                           std::memory_order_relaxed);
        first = false;
        pos += d;
        remaining -= d;
        if (remaining == 0) currentVideoPts_ += 90000.0 / frameRate_;
        if (pos >= length) return;
        if (pos < end) continue;
        end = FindPictureStart(unit, length, pos + 1);
        pictureLength = remaining = end - pos;
    }
}

void StreamPipeline::PushVideo(const uint8_t* data, size_t n)
{
    if (n == 0 && videoFill_ == 0) return;
    if (videoFill_ + n > kVideoInputCapacity) {
        videoFill_ = 0;
        videoSearchResume_ = 0;
        n = std::min(n, kVideoInputCapacity);
    }
    if (n > 0) std::memcpy(videoInput_.get() + videoFill_, data, n);
    videoFill_ += n;

    uint8_t* const input = videoInput_.get();
    size_t pos = 0;
    while (pos < videoFill_) {
        const UnitSearch unit = FindVideoUnit(input + pos, videoFill_ - pos);
        if (previousVideoPts_ != kUnknownPts && !waitingForSync() &&
            std::fabs(PtsDiff(previousVideoPts_, currentVideoPts_)) > kDiscontinuityLimit) {
            discontinuity_ = true;
        }
        previousVideoPts_ = currentVideoPts_;
        if (unit.unitLength == 0) {
            pos += unit.start;
            break;
        }
        if (currentVideoPts_ >= 0) {
            PacketizeVideoUnit(input + pos + unit.start, unit.unitLength);
            // Compare the next unit with the time this one ends at, not the one it began at:
            // a unit of many pictures is not a jump.
            previousVideoPts_ = currentVideoPts_;
        }
        pos += unit.start + unit.unitLength;
    }
    if (pos > 0) {
        std::memmove(input, input + pos, videoFill_ - pos);
        videoFill_ -= pos;
    }
}

}  // namespace satlyx::capture
