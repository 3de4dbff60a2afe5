// Video input after lost bytes: MPEG-2 video starts each row of macroblocks with a slice start
// code, so a loss inside a picture costs only the slices it hit; the decoder conceals them.
// Where the loss may have taken a picture's headers, the rest of that picture goes too.

#include <algorithm>
#include <cstring>

#include "capture/pipeline/start_code_scan.h"
#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::capture {

namespace {
constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kLastSliceCode = 0xAF;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGroupStartCode = 0xB8;
// Room for a start code split over two pushes.
constexpr size_t kStartCodeTail = 3;

bool IsSlice(uint8_t code)
{
    return code >= 0x01 && code <= kLastSliceCode;
}

// Where a picture (with its headers) or a unit may begin: a picture header, a sequence or
// group header, or the end of a sequence.
bool StartsPicture(uint8_t code)
{
    return code == kPictureStartCode || code == kSequenceHeaderCode || code == kSequenceEndCode ||
           code == kGroupStartCode;
}

bool IsPesHeader(uint8_t code)
{
    return code >= 0xE0 && code <= 0xEF;
}

// The start code that follows the source PES header at s, none while it has not arrived.
const uint8_t* CodeAfterPesHeader(const uint8_t* base, size_t s, size_t end)
{
    if (end - s < 9) return nullptr;
    const size_t data = s + 9 + base[s + 8];
    if (end < data + kStartCodeTail + 1) return nullptr;
    const size_t limit = end - kStartCodeTail;
    const size_t next = FindStartCodePrefix(base, data, limit);
    return next < limit ? base + next + 3 : nullptr;
}
}  // namespace

void StreamPipeline::NoteVideoLoss(size_t lostBytes)
{
    if (videoSkip_ != VideoSkip::None) {
        // Lost again before the stream could go on: what follows may be any picture's.
        videoSkip_ = VideoSkip::ToNextPicture;
        return;
    }
    uint8_t* const base = videoInput_.get();
    const size_t begin = videoBegin_;
    const size_t end = videoBegin_ + videoFill_;
    // The last start code whose code byte arrived, and where the headers in front of it begin
    // (the first start code after the last slice).
    size_t last = end;
    size_t headersFrom = end;
    if (end - begin > kStartCodeTail) {
        const size_t limit = end - kStartCodeTail;
        for (size_t s = FindStartCodePrefix(base, begin, limit); s < limit;
             s = FindStartCodePrefix(base, s + 1, limit)) {
            if (IsSlice(base[s + 3])) {
                headersFrom = end;
            } else if (headersFrom == end) {
                headersFrom = s;
            }
            last = s;
        }
    }
    size_t cut = begin;
    videoSkip_ = VideoSkip::ToNextPicture;
    if (last != end && IsSlice(base[last + 3])) {
        // The slice the loss ran into ends there. After a short loss the picture may go on
        // with a later slice; after a longer one a later row may be the next picture's, whose
        // header went with the loss, so the rest of the picture goes.
        cut = last;
        damagedSliceRow_ = base[last + 3];
        if (smallestPicture_ > 0 && lostBytes < smallestPicture_) {
            videoSkip_ = VideoSkip::ToNextStartCode;
        }
    } else if (last != end) {
        // The loss hit a picture's or a unit's headers: the whole picture goes.
        cut = headersFrom;
    }
    UnitScan& scan = unitScan_;
    if (scan.unit != kNoUnit && scan.queuedPictures > 0) {
        // Pictures of the unit are queued already: they were whole before the loss, and their
        // bytes must stay. The unit is searched on from the cut.
        cut = std::max(cut, scan.unit + scan.queuedUpTo);
        const size_t cutInUnit = cut - scan.unit;
        scan.pictures = std::min(scan.pictures, kRecordedPictures);
        while (scan.pictures > scan.queuedPictures &&
               scan.pictureStarts[scan.pictures - 1] >= cutInUnit) {
            --scan.pictures;
        }
        scan.resume = std::min(scan.resume, cutInUnit);
    } else {
        // The unit being collected is searched again from its start.
        scan.unit = kNoUnit;
    }
    videoFill_ = cut - begin;
}

bool StreamPipeline::SkipDamagedVideo()
{
    uint8_t* const base = videoInput_.get();
    const size_t from = videoBegin_ + videoFill_ - videoSkipped_;
    const size_t end = videoBegin_ + videoFill_;
    size_t resume = end;
    size_t pendingHeader = end;  // a PES header whose following start code is still to come
    if (end - from > kStartCodeTail) {
        const size_t limit = end - kStartCodeTail;
        for (size_t s = FindStartCodePrefix(base, from, limit); s < limit;
             s = FindStartCodePrefix(base, s + 1, limit)) {
            const uint8_t code = base[s + 3];
            if (IsPesHeader(code)) {
                // A source may split a picture over several PES packets: a header is a place
                // to go on from only when what follows it is.
                const uint8_t* next = CodeAfterPesHeader(base, s, end);
                if (next == nullptr) {
                    pendingHeader = s;
                    break;
                }
                const bool continuesSlices = videoSkip_ == VideoSkip::ToNextStartCode &&
                                             IsSlice(*next) && *next > damagedSliceRow_;
                if (StartsPicture(*next) || continuesSlices) {
                    resume = s;
                    break;
                }
                // The start code behind it is judged on its own next.
                continue;
            }
            if (videoSkip_ == VideoSkip::ToNextStartCode) {
                if (IsSlice(code) && code > damagedSliceRow_) {
                    resume = s;
                    break;
                }
                if (!StartsPicture(code)) {
                    // A slice of an earlier row, or an extension: the loss took a picture's
                    // headers, so what follows belongs to a picture that cannot be decoded.
                    videoSkip_ = VideoSkip::ToNextPicture;
                    continue;
                }
            }
            if (StartsPicture(code)) {
                resume = s;
                break;
            }
        }
    }
    if (resume == end) {
        // Keep only the last bytes, in case a start code begins there, or the PES header that
        // waits for what follows it.
        const size_t keep =
            pendingHeader != end ? end - pendingHeader : std::min(end - from, kStartCodeTail);
        std::memmove(base + from, base + end - keep, keep);
        videoFill_ -= end - from - keep;
        videoSkipped_ = keep;
        return false;
    }
    std::memmove(base + from, base + resume, end - resume);
    videoFill_ -= resume - from;
    videoSkipped_ = 0;
    videoSkip_ = VideoSkip::None;
    return true;
}

}  // namespace satlyx::capture
