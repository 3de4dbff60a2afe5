/*
 * Keeps the most recent part of a pack stream in one temporary file and lets readers fetch it by
 * position. Write collects packs in memory, notes in an index where pictures start and at what
 * time, and has Flush append full buffers. The file grows plainly until the stream's rate is
 * measured; FixCapacityLocked then sets its size, and it is used as a ring. Positions count all
 * bytes since the start and do not wrap, only file offsets do. Disk access happens outside the
 * lock, so Flush raises ringStart_ before it overwrites, and Read checks it again after reading.
 */
#include "capture/timeshift/timeshift_store.h"

#include <algorithm>
#include <cstring>

#include "capture/pipeline/program_stream_format.h"
#include "common/time/clock.h"

namespace satlyx::capture {

namespace {
// The clock reference has 33 bits and wraps; at 90 kHz that is after about 26.5 hours.
constexpr int64_t kScrModulus = int64_t{1} << 33;
// A clock reference this far before or after the one of the previous pack is a new time line
// (after a resynchronisation); the store's clock then follows the wall clock across the gap.
constexpr int64_t kJumpBack = kTicksPerSecond;
constexpr int64_t kJumpAhead = 10 * kTicksPerSecond;
// Pictures closer together than this share one index entry: the index stays small whatever
// the stream does, and a seek still lands well within half a second.
constexpr int64_t kIndexSpacing = kTicksPerSecond / 10;
// The ring is sized for the measured rate with this headroom for a rate that varies.
constexpr double kRateHeadroom = 1.25;

// Two and a half packs become two, so the result never exceeds n.
uint64_t RoundDownToPacks(uint64_t n)
{
    return n / kPackSize * kPackSize;
}

// Two and a half packs become three, and whole packs stay as they are.
uint64_t RoundUpToPacks(uint64_t n)
{
    return (n + kPackSize - 1) / kPackSize * kPackSize;
}

// scr minus from on the 33-bit clock, as a signed distance.
int64_t ScrDistance(int64_t scr, int64_t from)
{
    // Takes the shorter way round the clock. With from 5 before the wrap and scr 10 after it, d
    // becomes 15; with the two exchanged it is 2^33 - 15, which lies in the upper half and becomes
    // -15.
    int64_t d = (scr - from) % kScrModulus;
    if (d < 0) d += kScrModulus;
    return d >= kScrModulus / 2 ? d - kScrModulus : d;
}
}  // namespace

TimeshiftStore::TimeshiftStore(StoreDisk& disk, Clock& clock, size_t flushBytes)
    : disk_(disk), clock_(clock), flushBytes_(std::max<size_t>(static_cast<size_t>(RoundDownToPacks(flushBytes)), kPackSize))
{
}

TimeshiftStore::~TimeshiftStore()
{
    Stop();
}

StoreState TimeshiftStore::Start(const StoreLimits& limits)
{
    // The earlier file is released before the free space is measured, so that it does not count
    // against the new store.
    Stop();
    const std::string folder = disk_.TemporaryFolder();
    disk_.RemoveLeftStoreFiles(folder);
    // Widened before multiplying: 90 minutes at 1000000 bytes per second are 5.4 billion bytes,
    // more than 32 bits hold.
    const uint64_t wanted = uint64_t{limits.minutes} * 60 * limits.boundBytesPerSecond;
    const uint64_t free = disk_.FreeBytes(folder);
    // Compared first because the unsigned difference would wrap to a huge number when less than
    // the reserve is free.
    const uint64_t usable = free > limits.reserveBytes ? free - limits.reserveBytes : 0;
    const uint64_t maxCapacity = RoundDownToPacks(std::min(wanted, usable));
    // A flush must fit into the ring whole.
    if (limits.minutes == 0 || maxCapacity < std::max<uint64_t>(limits.minimumBytes, 2 * flushBytes_)) {
        return StoreState::Off;
    }
    DiskError error = DiskError::None;
    std::shared_ptr<StoreFile> file = disk_.Create(folder + disk_.StoreFileName(), true, &error);
    if (!file) return StoreState::Off;
    if (!pending_) pending_ = std::make_unique<uint8_t[]>(flushBytes_);

    // The sweep and the creation of the file are done by now, so the lock covers plain assignments
    // only.
    std::lock_guard guard(lock_);
    file_ = std::move(file);
    limits_ = limits;
    maxCapacity_ = maxCapacity;
    capacity_ = 0;
    ringStart_ = 0;
    flushedEnd_ = 0;
    diskBytes_ = 0;
    bytesPerSecond_ = 0;
    index_.clear();
    liveTicks_ = 0;
    state_ = StoreState::Measuring;
    pendingFill_ = 0;
    written_ = 0;
    haveScr_ = false;
    lastTicks_ = 0;
    keeping_ = true;
    return state_;
}

void TimeshiftStore::Stop()
{
    // Declared outside the locked block, so the file is closed after the lock is released. A Read
    // under way holds its own reference and can finish.
    std::shared_ptr<StoreFile> file;
    {
        std::lock_guard guard(lock_);
        keeping_ = false;
        file = std::move(file_);
        state_ = StoreState::Off;
        index_.clear();
        // Leaves an empty range: no position lies between the ring's start and the flushed end.
        ringStart_ = flushedEnd_;
    }
    // The last reference closes the file, and closing a temporary file deletes it.
}

StoreState TimeshiftStore::State() const
{
    std::lock_guard guard(lock_);
    return state_;
}

// Turns a pack's clock reference into ticks that start at 0 and never run backwards, whatever the
// stream's own clock does. The index and the seeks rely on this order, because they search by
// ticks.
int64_t TimeshiftStore::PackTicks(const uint8_t* pack, uint64_t nowMs)
{
    const int64_t scr = ReadPackScr(pack);
    if (!haveScr_) {
        haveScr_ = true;
        anchorScr_ = scr;
        // The first pack only sets the anchor. Its ticks are lastTicks_, which Start has set to 0.
        anchorTicks_ = lastTicks_;
        lastPackMs_ = nowMs;
        return lastTicks_;
    }
    int64_t ticks = anchorTicks_ + ScrDistance(scr, anchorScr_);
    // After a jump the wall clock decides: with lastTicks_ at 900000 and 200 ms since the previous
    // pack, the new pack gets 900000 + 200 * 90 = 918000.
    if (ticks < lastTicks_ - kJumpBack || ticks > lastTicks_ + kJumpAhead) {
        const uint64_t elapsedMs = nowMs > lastPackMs_ ? nowMs - lastPackMs_ : 0;
        ticks = lastTicks_ + static_cast<int64_t>(elapsedMs) * (kTicksPerSecond / 1000);
    }
    // Each pack is measured from its predecessor, so distances stay small on any time line.
    anchorScr_ = scr;
    anchorTicks_ = ticks;
    lastPackMs_ = nowMs;
    // A small step back within kJumpBack keeps the old value. The anchor still takes the smaller
    // one, so the packs after it are measured correctly.
    lastTicks_ = std::max(lastTicks_, ticks);
    return lastTicks_;
}

void TimeshiftStore::Write(const uint8_t* packs, size_t n)
{
    if (!keeping_ || n < kPackSize) return;
    const uint64_t nowMs = clock_.NowMs();
    // Just whole packs are stored and counted, so a caller that keeps its own count of positions
    // has to pass whole packs.
    for (size_t done = 0; done + kPackSize <= n; done += kPackSize) {
        const uint8_t* pack = packs + done;
        const int64_t ticks = PackTicks(pack, nowMs);
        if (PackHasSystemHeader(pack)) {
            std::lock_guard guard(lock_);
            // written_ is still the position of this pack's first byte. With a spacing of 9000
            // ticks and an entry at 0, a picture at 6000 gets none and one at 9000 does.
            if (index_.empty() || ticks >= index_.back().ticks + kIndexSpacing) {
                index_.push_back({written_, ticks});
            }
        }
        std::memcpy(pending_.get() + pendingFill_, pack, kPackSize);
        pendingFill_ += kPackSize;
        written_ += kPackSize;
        // The test for equality is enough because the constructor made flushBytes_ a multiple of
        // the pack size; otherwise the fill would step past it and overrun the buffer.
        if (pendingFill_ == flushBytes_) Flush();
    }
    std::lock_guard guard(lock_);
    liveTicks_ = lastTicks_;
    DropOldEntriesLocked();
}

// Works in three steps: the place is chosen under the lock, the bytes are written without it, and
// the new end is published under it again. Readers are therefore not held up by a slow disk.
void TimeshiftStore::Flush()
{
    if (pendingFill_ == 0) return;
    std::shared_ptr<StoreFile> file;
    uint64_t start = 0;
    uint64_t capacity = 0;
    {
        std::lock_guard guard(lock_);
        if (state_ == StoreState::Off || state_ == StoreState::Failed || !file_) {
            // The buffer is emptied even though nothing is written, because Write goes on filling
            // it and would run past its end.
            pendingFill_ = 0;
            return;
        }
        file = file_;
        start = flushedEnd_;
        const uint64_t end = start + pendingFill_;
        // The size is fixed once enough of the stream has been measured, or earlier when this
        // flush would outgrow the space allowed.
        if (capacity_ == 0 && (lastTicks_ >= limits_.measureTicks || end > maxCapacity_)) {
            FixCapacityLocked(start, end);
        }
        capacity = capacity_;
        // The start moves before the old bytes are overwritten, so that a reader can notice it.
        // With a capacity of 100 packs and an end at 130, positions below 30 are given up.
        if (capacity > 0 && end > capacity) ringStart_ = std::max(ringStart_, end - capacity);
        DropOldEntriesLocked();
    }
    DiskError error = DiskError::None;
    const uint64_t offset = capacity > 0 ? start % capacity : start;
    // A flush that crosses the ring's end is split: with capacity 100, start 195 and 10 packs, 5
    // go to offset 95 and 5 to offset 0.
    const size_t first = capacity > 0 ? static_cast<size_t>(std::min<uint64_t>(pendingFill_, capacity - offset))
                                      : pendingFill_;
    error = file->WriteAt(offset, pending_.get(), first);
    if (error == DiskError::None && first < pendingFill_) {
        error = file->WriteAt(0, pending_.get() + first, pendingFill_ - first);
    }
    std::lock_guard guard(lock_);
    if (error != DiskError::None) {
        // What is kept stays readable; the stream goes on without the store.
        if (state_ != StoreState::Off) state_ = StoreState::Failed;
    } else {
        // Moved only after the write succeeded, so readers are not offered bytes that are not in
        // the file yet.
        flushedEnd_ = start + pendingFill_;
        diskBytes_ += pendingFill_;
    }
    pendingFill_ = 0;
}

void TimeshiftStore::FixCapacityLocked(uint64_t flushStart, uint64_t flushEnd)
{
    const double seconds = static_cast<double>(lastTicks_) / kTicksPerSecond;
    // The first pack's clock is 0 and the last one's lastTicks_: the bytes in between are all
    // but one pack.
    bytesPerSecond_ = seconds > 1 ? static_cast<double>(flushEnd - kPackSize) / seconds
                                  : static_cast<double>(limits_.boundBytesPerSecond);
    // For 10 minutes at 1000000 bytes per second, asked is 600 MB and wanted 750 MB. If 700 MB are
    // allowed, the state is still Full, as the minutes fit without the headroom; with 500 MB it is
    // Reduced.
    const double asked = double(limits_.minutes) * 60 * bytesPerSecond_;
    const auto wanted = static_cast<uint64_t>(asked * kRateHeadroom);
    uint64_t capacity = std::min(RoundUpToPacks(wanted), maxCapacity_);
    // The bytes already in the file must keep their offsets.
    capacity_ = std::max(capacity, RoundUpToPacks(flushStart));
    state_ = static_cast<double>(capacity_) >= asked ? StoreState::Full : StoreState::Reduced;
}

void TimeshiftStore::DropOldEntriesLocked()
{
    const int64_t window = int64_t{limits_.minutes} * 60 * kTicksPerSecond;
    // Entries whose bytes are overwritten go without exception. Those that are just too old go
    // only while another remains, so age alone does not empty the index.
    while (!index_.empty() &&
           (index_.front().position < ringStart_ ||
            (index_.size() > 1 && index_.front().ticks < liveTicks_ - window))) {
        index_.pop_front();
    }
}

uint64_t TimeshiftStore::OldestPositionLocked() const
{
    return index_.empty() ? flushedEnd_ : index_.front().position;
}

// Finds the last entry that does not lie after position: with entries at 0, 40 and 90, position 40
// gives 1 and 89 also 1. A position before the first entry gives 0, so callers must make sure that
// the index is not empty before they use the result.
size_t TimeshiftStore::EntryAtOrBeforeLocked(uint64_t position) const
{
    const auto after = std::upper_bound(
        index_.begin(), index_.end(), position,
        [](uint64_t p, const IndexEntry& e) { return p < e.position; });
    return after == index_.begin() ? 0 : static_cast<size_t>(after - index_.begin()) - 1;
}

size_t TimeshiftStore::Read(StoreCursor& cursor, uint8_t* out, size_t n)
{
    n = static_cast<size_t>(RoundDownToPacks(n));  // never more than n
    // The second attempt is for a read the ring overtook: it finds the cursor behind ringStart_
    // and starts again at the oldest picture. If that is overtaken too, the call returns 0.
    for (int attempt = 0; attempt < 2 && n > 0; ++attempt) {
        std::shared_ptr<StoreFile> file;
        uint64_t capacity = 0;
        size_t count = 0;
        {
            std::lock_guard guard(lock_);
            if (!file_) return 0;
            if (cursor.position < ringStart_) {
                cursor.position = OldestPositionLocked();
                cursor.discontinuity = true;
            }
            if (cursor.position >= flushedEnd_) return 0;
            count = static_cast<size_t>(std::min<uint64_t>(n, flushedEnd_ - cursor.position));
            // This reference keeps the file open while it is read without the lock, even if Stop
            // runs meanwhile.
            file = file_;
            capacity = capacity_;
        }
        // Until the capacity is fixed, positions and file offsets are the same. After that a range
        // may wrap, and its second part is read from offset 0.
        const uint64_t offset = capacity > 0 ? cursor.position % capacity : cursor.position;
        const size_t first = capacity > 0
                                 ? static_cast<size_t>(std::min<uint64_t>(count, capacity - offset))
                                 : count;
        bool ok = file->ReadAt(offset, out, first);
        if (ok && first < count) ok = file->ReadAt(0, out + first, count - first);
        std::lock_guard guard(lock_);
        // The cursor is not moved past bytes that could not be read, so a later call tries the
        // same place.
        if (!ok) return 0;
        // The stream thread may have overwritten these bytes while they were read.
        if (cursor.position < ringStart_) continue;
        cursor.position += count;
        return count;
    }
    return 0;
}

uint64_t TimeshiftStore::PositionAt(int64_t ticks, bool* atLive) const
{
    std::lock_guard guard(lock_);
    if (atLive) *atLive = index_.empty() || ticks >= liveTicks_;
    if (index_.empty()) return flushedEnd_;
    const auto after = std::upper_bound(index_.begin(), index_.end(), ticks,
                                        [](int64_t t, const IndexEntry& e) { return t < e.ticks; });
    // A target before the oldest picture is clamped to it, so seeking back too far lands at the
    // beginning of what is kept.
    if (after == index_.begin()) return index_.front().position;
    const auto before = std::prev(after);
    // The nearer of the two pictures around ticks: within half a unit of the target.
    if (after != index_.end() && after->ticks - ticks < ticks - before->ticks) return after->position;
    // Also taken when both are equally far: between pictures at 0 and 9000, a target of 4500 gives
    // 0 and 5000 gives 9000.
    return before->position;
}

// Rounds a position down to its picture, as far as the index knows it. A position that is no
// longer kept is moved up to the oldest picture, and without an index it is returned unchanged.
uint64_t TimeshiftStore::PictureStart(uint64_t position) const
{
    std::lock_guard guard(lock_);
    if (index_.empty()) return position;
    if (position < index_.front().position) return index_.front().position;
    return index_[EntryAtOrBeforeLocked(position)].position;
}

int64_t TimeshiftStore::TicksAt(uint64_t position) const
{
    std::lock_guard guard(lock_);
    if (index_.empty()) return liveTicks_;
    // This is the time of the indexed picture, not one interpolated between two, so it advances in
    // steps.
    return index_[EntryAtOrBeforeLocked(position)].ticks;
}

int64_t TimeshiftStore::LiveTicks() const
{
    std::lock_guard guard(lock_);
    return liveTicks_;
}

int64_t TimeshiftStore::OldestTicks() const
{
    std::lock_guard guard(lock_);
    return index_.empty() ? liveTicks_ : index_.front().ticks;
}

uint64_t TimeshiftStore::ReadableEnd() const
{
    std::lock_guard guard(lock_);
    // Bytes still waiting in memory are left out, so this trails what Write has taken by less than
    // one flush while the disk works.
    return flushedEnd_;
}

uint64_t TimeshiftStore::CapacityBytes() const
{
    std::lock_guard guard(lock_);
    // Before the rate is measured, the upper limit stands in for the size.
    return capacity_ > 0 ? capacity_ : maxCapacity_;
}

double TimeshiftStore::KeptMinutes() const
{
    std::lock_guard guard(lock_);
    if (bytesPerSecond_ <= 0 || capacity_ == 0) return 0;
    // The headroom can make the ring hold more than asked: 750 MB at 1000000 bytes per second are
    // 12.5 minutes, reported as 10 if 10 were asked for.
    return std::min<double>(limits_.minutes, static_cast<double>(capacity_) / bytesPerSecond_ / 60);
}

uint64_t TimeshiftStore::BytesWritten() const
{
    return written_;
}

uint64_t TimeshiftStore::BytesWrittenToDisk() const
{
    std::lock_guard guard(lock_);
    return diskBytes_;
}

size_t TimeshiftStore::IndexEntries() const
{
    std::lock_guard guard(lock_);
    return index_.size();
}

}  // namespace satlyx::capture
