#pragma once
// The timeshift store: the program stream of the multiplexer, kept on disk in a ring file, with
// an index of the packs a decoder can start at, by time. The stream thread writes it and never
// waits for a reader; readers (the output pin behind live, a recording) each keep a cursor.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "capture/timeshift/store_disk.h"

namespace satlyx {
class Clock;
}

namespace satlyx::capture {

inline constexpr int64_t kTicksPerSecond = 90000;

struct StoreLimits {
    uint32_t minutes = 30;
    // The highest rate the store must hold (the stream's declared program_mux_rate), used to
    // judge the free space before the real rate is known.
    uint64_t boundBytesPerSecond = 10080000 / 8;
    // Space the store leaves free on the disk for everything else.
    uint64_t reserveBytes = 512ull << 20;
    // Below this the store is not worth keeping.
    uint64_t minimumBytes = 16ull << 20;
    // Stream time after which the ring's size is fixed from the measured rate.
    int64_t measureTicks = 10 * kTicksPerSecond;
};

enum class StoreState {
    Off,        // not started, stopped, or no room on the disk
    Measuring,  // keeping the stream; the ring's size follows once the rate is known
    Full,       // keeping the whole time asked for
    Reduced,    // keeping less than asked for: the disk has too little room
    Failed,     // a disk error ended the keeping; what is kept stays readable
};

// Where a reader stands. position counts stream bytes from the start of the store.
struct StoreCursor {
    uint64_t position = 0;
    // Set when the reader was moved (a seek, or overtaken by the ring): the next bytes do not
    // continue the ones before. The reader clears it when it has passed that on.
    bool discontinuity = false;
};

class TimeshiftStore {
   public:
    TimeshiftStore(StoreDisk& disk, Clock& clock, size_t flushBytes = kDefaultFlushBytes);
    ~TimeshiftStore();
    TimeshiftStore(const TimeshiftStore&) = delete;
    TimeshiftStore& operator=(const TimeshiftStore&) = delete;

    // Removes store files left by a crash, checks the free space and creates the ring file.
    // Off when there is no room (or the file cannot be made).
    StoreState Start(const StoreLimits& limits);
    // Closes and deletes the ring file; readers see an empty store.
    void Stop();
    StoreState State() const;

    // Stream thread: the next whole packs of the program stream (n a multiple of 2048).
    void Write(const uint8_t* packs, size_t n);
    // Stream thread: makes everything written so far readable.
    void Flush();

    // Up to n bytes at the cursor, whole packs only (n is rounded down to packs), never past
    // what is flushed. A cursor the ring has overtaken moves to the oldest kept picture first,
    // with its discontinuity set. Returns the bytes read; 0 when there is nothing new.
    size_t Read(StoreCursor& cursor, uint8_t* out, size_t n);

    // The start of the picture nearest to ticks on the store's clock (clamped to what is kept).
    // atLive is set when ticks lies at or after the newest pack.
    uint64_t PositionAt(int64_t ticks, bool* atLive = nullptr) const;
    // The start of the picture that contains position (where a decoder can start).
    uint64_t PictureStart(uint64_t position) const;
    // The store's clock at the picture that contains position.
    int64_t TicksAt(uint64_t position) const;
    // The store's clock at the newest pack written, and at the oldest kept picture.
    int64_t LiveTicks() const;
    int64_t OldestTicks() const;
    // Bytes readable now end here (the live edge as far as readers go).
    uint64_t ReadableEnd() const;

    uint64_t CapacityBytes() const;
    // Minutes the ring holds at the measured rate (0 before it is known).
    double KeptMinutes() const;
    uint64_t BytesWritten() const;      // stream bytes the store was given
    uint64_t BytesWrittenToDisk() const;  // bytes it wrote to its ring file
    size_t IndexEntries() const;

    static constexpr size_t kDefaultFlushBytes = 256 * 1024;

   private:
    struct IndexEntry {
        uint64_t position;
        int64_t ticks;
    };

    // The store's clock at pack (stream thread, no lock).
    int64_t PackTicks(const uint8_t* pack, uint64_t nowMs);
    void FixCapacityLocked(uint64_t flushStart, uint64_t flushEnd);
    void DropOldEntriesLocked();
    uint64_t OldestPositionLocked() const;
    size_t EntryAtOrBeforeLocked(uint64_t position) const;

    StoreDisk& disk_;
    Clock& clock_;
    const size_t flushBytes_;

    mutable std::mutex lock_;  // guards every field below except the stream thread's own
    std::shared_ptr<StoreFile> file_;  // shared with readers that read outside the lock
    StoreState state_ = StoreState::Off;
    StoreLimits limits_;
    uint64_t maxCapacity_ = 0;
    uint64_t capacity_ = 0;       // 0 while measuring: the file grows linearly
    uint64_t ringStart_ = 0;      // bytes before this are or are being overwritten
    uint64_t flushedEnd_ = 0;     // bytes before this are readable
    uint64_t diskBytes_ = 0;
    double bytesPerSecond_ = 0;
    std::deque<IndexEntry> index_;
    int64_t liveTicks_ = 0;

    // The stream thread's own.
    std::unique_ptr<uint8_t[]> pending_;
    size_t pendingFill_ = 0;
    std::atomic<uint64_t> written_{0};
    std::atomic<bool> keeping_{false};  // between Start and Stop
    bool haveScr_ = false;
    int64_t anchorScr_ = 0;
    int64_t anchorTicks_ = 0;
    int64_t lastTicks_ = 0;
    uint64_t lastPackMs_ = 0;
};

}  // namespace satlyx::capture
