/*
 * Passes bytes from a writer through a ring to readers that keep their own positions. Write waits
 * until the slowest reader has left room, copies in and signals; the reading calls wait in
 * WaitForData, take their bytes, move their reader's position and signal back. Positions, sizes
 * and the mark are guarded by one recursive mutex, while the abort flag is atomic so that it can
 * be set without that lock. Allocate must succeed before data can flow.
 */
#include "capture/queue/sample_queue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace satlyx::capture {

// The flag outlives the call, so a signal sent before anyone waits is not lost; several signals
// before one wait count as one.
void AutoResetEvent::Signal()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
    }
    condition_.notify_one();
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const bool signalled = condition_.wait_for(lock, timeout, [this] { return signalled_; });
    signalled_ = false;
    return signalled;
}

SampleQueue::SampleQueue(SleepFunction abortSleep) : abortSleep_(std::move(abortSleep)) {}

SampleQueue::~SampleQueue()
{
    Destroy();
}

bool SampleQueue::Allocate(uint32_t capacity, int32_t readers)
{
    if (readers < 0 || capacity == 0) return false;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Zero readers still gets a (one-element) array so that the pointer is never null.
    std::unique_ptr<uint32_t[]> positions(new (std::nothrow)
                                              uint32_t[static_cast<size_t>(readers) + 1]());
    // Nothing has been changed up to here, so this failure leaves the earlier storage and
    // positions usable.
    if (!positions) return false;
    readPositions_ = std::move(positions);
    readerCount_ = readers;
    capacity_ = capacity;
    // The old block goes first, so the two are never held at the same time.
    storage_.reset();
    storage_ = AllocateLargeBuffer(capacity);
    if (!storage_) {
        // With both counts at 0, reads return 0 and Write leaves before it touches the null
        // storage.
        readerCount_ = 0;
        capacity_ = 0;
        return false;
    }
    writePosition_ = 0;
    mark_ = -1;
    abort_.store(false);
    return true;
}

bool SampleQueue::Reset()
{
    abort_.store(true);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Equal positions mean empty, so the bytes themselves need no clearing.
    for (int32_t i = 0; i < readerCount_; ++i) readPositions_[i] = 0;
    writePosition_ = 0;
    abort_.store(false);
    return true;
}

void SampleQueue::Abort()
{
    // Set without the lock. The signal wakes at most one waiter; others see the flag when their
    // kWaitStep runs out, which the pause below allows for.
    abort_.store(true);
    dataEvent_.Signal();
    if (abortSleep_) {
        abortSleep_(kAbortSettle);
    } else {
        std::this_thread::sleep_for(kAbortSettle);
    }
}

void SampleQueue::ReleaseStorage()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    storage_.reset();
    readPositions_.reset();
    readerCount_ = 0;
    capacity_ = 0;
    writePosition_ = 0;
    mark_ = -1;
}

void SampleQueue::Destroy()
{
    ReleaseStorage();
}

// Distance from the read position forward to the write position. With capacity 10, write 2 and
// read 7 it is 2 + 10 - 7 = 5. The caller holds the lock and passes a valid reader.
uint32_t SampleQueue::AvailableLocked(int32_t reader) const
{
    const uint32_t read = readPositions_[reader];
    return writePosition_ >= read ? writePosition_ - read : writePosition_ + capacity_ - read;
}

bool SampleQueue::HasRoom(size_t n)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (int32_t i = 0; i < readerCount_; ++i) {
        // The spare byte keeps a full ring from looking empty: with capacity 10 and 4 bytes
        // unread, 5 more fit but 6 do not.
        if (n + AvailableLocked(i) + 1 > capacity_) return false;
    }
    return true;
}

void SampleQueue::Write(const uint8_t* data, size_t n)
{
    std::unique_lock<std::recursive_mutex> lock(lock_);
    // HasRoom takes the lock a second time, which is why the mutex is recursive. It is back to one
    // level here, so the unlock below really frees it for readers.
    while (!HasRoom(n)) {
        if (abort_.load()) return;
        lock.unlock();
        dataEvent_.WaitFor(kWaitStep);
        lock.lock();
    }
    // Capacity 0 has to be caught before the modulo below.
    if (abort_.load() || capacity_ == 0 || n == 0) return;
    if (n >= capacity_) {
        // Only possible without readers: keep what a ring of this size would hold at the end.
        const size_t skip = n - capacity_;
        data += skip;
        // With capacity 10, position 3 and n 25, 15 bytes are skipped and the position becomes 8;
        // writing the last 10 bytes brings it round to 8 again, as 3 + 25 would.
        writePosition_ = static_cast<uint32_t>((writePosition_ + skip) % capacity_);
        n = capacity_;
    }
    const size_t toEnd = capacity_ - writePosition_;
    // An exact fit takes the other branch, so the position becomes 0 and never equals the
    // capacity.
    if (n < toEnd) {
        std::memcpy(storage_.get() + writePosition_, data, n);
        writePosition_ += static_cast<uint32_t>(n);
    } else {
        std::memcpy(storage_.get() + writePosition_, data, toEnd);
        std::memcpy(storage_.get(), data + toEnd, n - toEnd);
        writePosition_ = static_cast<uint32_t>(n - toEnd);
    }
    lock.unlock();
    dataEvent_.Signal();
}

bool SampleQueue::HasData(int32_t reader, size_t n)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (reader < 0 || reader >= readerCount_) return false;
    return AvailableLocked(reader) >= n;
}

size_t SampleQueue::AvailableCount(int32_t reader, size_t* count)
{
    size_t available = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (reader < 0 || reader >= readerCount_) return 0;
        available = AvailableLocked(reader);
        if (count) *count = available;
    }
    dataEvent_.Signal();
    return available;
}

size_t SampleQueue::WaitForData(std::unique_lock<std::recursive_mutex>& lock, int32_t reader,
                                size_t n)
{
    // The reader is checked again on each pass, before its position is read, because a release
    // during the wait frees the positions array.
    while (reader < readerCount_ && AvailableLocked(reader) < n) {
        if (abort_.load()) return std::min<size_t>(n, AvailableLocked(reader));
        lock.unlock();
        dataEvent_.WaitFor(kWaitStep);
        lock.lock();
    }
    // The storage may have been released while the lock was free.
    if (reader >= readerCount_) return 0;
    return n;
}

// The caller holds the lock and has limited n to what is available; the position moves through the
// reference.
void SampleQueue::CopyOut(int32_t reader, uint8_t* dst, size_t n)
{
    uint32_t& read = readPositions_[reader];
    const size_t toEnd = capacity_ - read;
    if (n < toEnd) {
        std::memcpy(dst, storage_.get() + read, n);
        read += static_cast<uint32_t>(n);
    } else {
        std::memcpy(dst, storage_.get() + read, toEnd);
        std::memcpy(dst + toEnd, storage_.get(), n - toEnd);
        read = static_cast<uint32_t>(n - toEnd);
    }
}

size_t SampleQueue::Read(int32_t reader, uint8_t* dst, size_t n)
{
    if (reader < 0) return 0;
    std::unique_lock<std::recursive_mutex> lock(lock_);
    if (reader >= readerCount_) return 0;
    n = WaitForData(lock, reader, n);
    if (n == 0) return 0;
    CopyOut(reader, dst, n);
    lock.unlock();
    dataEvent_.Signal();
    return n;
}

size_t SampleQueue::ReadInPlace(int32_t reader, size_t n, const InPlaceConsumer& consume)
{
    if (reader < 0) return 0;
    std::unique_lock<std::recursive_mutex> lock(lock_);
    if (reader >= readerCount_) return 0;
    n = WaitForData(lock, reader, n);
    if (n == 0) return 0;
    const uint32_t read = readPositions_[reader];
    const size_t toEnd = capacity_ - read;
    const uint8_t* const storage = storage_.get();
    // With capacity 10, read position 8 and n 5, first holds 2 bytes, second holds 3 from the
    // start of the ring, and the new position is 3.
    const std::span<const uint8_t> first(storage + read, std::min(n, toEnd));
    const std::span<const uint8_t> second(storage, n - first.size());
    // The writer never overtakes this reader's position, so the bytes stay as they are while
    // the lock is free.
    lock.unlock();
    consume(first, second);
    lock.lock();
    // Moved only after consume returns, since HasRoom counts these bytes as unread until then. A
    // second read for the same reader meanwhile would get the same bytes.
    readPositions_[reader] = static_cast<uint32_t>((read + n) % capacity_);
    lock.unlock();
    dataEvent_.Signal();
    return n;
}

size_t SampleQueue::ReadToMark(int32_t reader, uint8_t* dst, size_t n, bool* hitMark)
{
    if (reader < 0) return 0;
    std::unique_lock<std::recursive_mutex> lock(lock_);
    if (reader >= readerCount_) return 0;
    if (hitMark) *hitMark = false;
    if (mark_ < 0) {
        // Read locks for itself. Still holding the lock here would leave one level in place during
        // its wait and shut the writer out.
        lock.unlock();
        return Read(reader, dst, n);
    }
    n = WaitForData(lock, reader, n);
    if (n == 0) return 0;
    const int64_t read = readPositions_[reader];
    // Checked again because ClearMark may have run during the wait.
    if (mark_ >= 0) {
        // Distance from the read position forward to the mark, across the wrap when needed.
        const int64_t toMark = mark_ >= read ? mark_ - read : mark_ + capacity_ - read;
        // With capacity 10, read position 7 and mark 2 the distance is 5, so a request for 8 is
        // cut to 5.
        if (toMark < static_cast<int64_t>(n)) {
            if (hitMark) *hitMark = true;
            n = static_cast<size_t>(toMark);
        }
    }
    // A reader already standing on the mark gets 0 bytes with hitMark set, and its position stays.
    if (n == 0) return 0;
    CopyOut(reader, dst, n);
    lock.unlock();
    dataEvent_.Signal();
    return n;
}

void SampleQueue::SetMark()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // This is the offset of the next byte to be written, so a reader stops right after the last
    // byte queued so far.
    mark_ = writePosition_;
}

void SampleQueue::ClearMark()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    mark_ = -1;
}

uint32_t SampleQueue::Capacity() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return capacity_;
}

int32_t SampleQueue::ReaderCount() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return readerCount_;
}

int64_t SampleQueue::Mark() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return mark_;
}

// A snapshot: the writer may move on as soon as the lock is released.
uint32_t SampleQueue::WritePosition() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return writePosition_;
}

}  // namespace satlyx::capture
