#pragma once
// Byte ring buffer between one writer thread and a fixed number of readers. Writers put
// arbitrary slices in, readers take fixed-size blocks out; a full ring makes the writer wait,
// an abort releases every waiter, and one mark lets a reader stop exactly at a chosen byte.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "capture/queue/large_buffer.h"

namespace satlyx::capture {

// Auto-reset event: a signal wakes one wait (or the next one) and then clears itself.
class AutoResetEvent {
   public:
    void Signal();
    // Returns true when the event was signalled within the timeout.
    bool WaitFor(std::chrono::milliseconds timeout);

   private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_ = false;
};

class SampleQueue {
   public:
    using SleepFunction = std::function<void(std::chrono::milliseconds)>;

    // How long a waiting write or read sleeps on the data event before it looks again.
    static constexpr std::chrono::milliseconds kWaitStep{1};
    // How long Abort gives waiters to notice the flag.
    static constexpr std::chrono::milliseconds kAbortSettle{10};

    // Created without storage; Allocate before use. abortSleep replaces the 10 ms pause of
    // Abort (tests pass a no-op); null means a real sleep.
    explicit SampleQueue(SleepFunction abortSleep = nullptr);
    ~SampleQueue();
    SampleQueue(const SampleQueue&) = delete;
    SampleQueue& operator=(const SampleQueue&) = delete;

    // Replaces the storage with capacity bytes and readers read positions, all at 0, and clears
    // abort. False (queue unusable) for readers < 0, capacity 0 or failed allocation.
    bool Allocate(uint32_t capacity, int32_t readers);
    // Empties the queue and clears abort; a waiting writer or reader gives up first.
    bool Reset();
    // Makes every waiting and future write give up and every read take what is there.
    void Abort();
    // Frees the storage and the read positions; readerCount becomes 0.
    void ReleaseStorage();
    // ReleaseStorage; the queue stays an empty shell until the next Allocate.
    void Destroy();

    // True when n bytes fit for every reader (always with no readers). One byte stays free.
    bool HasRoom(size_t n);
    // Blocks while the queue is full; the data is discarded when the queue is aborted. A write
    // of capacity bytes or more never fits while there are readers and waits for the abort.
    void Write(const uint8_t* data, size_t n);
    // True when reader has at least n bytes available; false for an unknown reader.
    bool HasData(int32_t reader, size_t n);
    // Bytes available to reader (0 for an unknown reader, count then untouched); signals the
    // data event so a waiting writer looks again.
    size_t AvailableCount(int32_t reader, size_t* count = nullptr);
    // Waits for n bytes and takes exactly n; once aborted takes what is there (0 when empty).
    size_t Read(int32_t reader, uint8_t* dst, size_t n);
    // Like Read, but hands the bytes to consume where they lie in the ring (two pieces when they
    // wrap at the end, the second possibly empty) instead of copying them; they count as read
    // once consume returns, and the writer cannot overwrite them before. The queue must not be
    // reset, reallocated or released while consume runs.
    using InPlaceConsumer =
        std::function<void(std::span<const uint8_t> first, std::span<const uint8_t> second)>;
    size_t ReadInPlace(int32_t reader, size_t n, const InPlaceConsumer& consume);
    // Like Read, but stops at the mark: hitMark tells whether the returned bytes end there.
    size_t ReadToMark(int32_t reader, uint8_t* dst, size_t n, bool* hitMark);
    // Places the mark at the current write position.
    void SetMark();
    void ClearMark();

    uint32_t Capacity() const;
    int32_t ReaderCount() const;
    bool IsAborted() const { return abort_.load(std::memory_order_relaxed); }
    // The mark's offset in the ring, -1 when none.
    int64_t Mark() const;
    uint32_t WritePosition() const;

   private:
    uint32_t AvailableLocked(int32_t reader) const;
    // Waits (lock released while waiting) until reader has n bytes or the queue is aborted;
    // returns the number of bytes to take, 0 when aborted and empty.
    size_t WaitForData(std::unique_lock<std::recursive_mutex>& lock, int32_t reader, size_t n);
    void CopyOut(int32_t reader, uint8_t* dst, size_t n);

    SleepFunction abortSleep_;
    mutable std::recursive_mutex lock_;
    AutoResetEvent dataEvent_;
    std::atomic<bool> abort_{false};

    LargeBuffer storage_;
    std::unique_ptr<uint32_t[]> readPositions_;
    uint32_t capacity_ = 0;
    uint32_t writePosition_ = 0;
    int32_t readerCount_ = 0;
    int64_t mark_ = -1;
};

}  // namespace satlyx::capture
