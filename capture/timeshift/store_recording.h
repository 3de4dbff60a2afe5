#pragma once
// A recording from the timeshift store: from a picture onwards into an MPEG-2 program stream
// file. It copies what the store has kept, so it can start behind live; a disk error ends it
// and leaves the file playable: cut back to its last whole picture and ended properly.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/timeshift/store_disk.h"
#include "capture/timeshift/timeshift_store.h"

namespace satlyx::capture {

class StoreRecording {
   public:
    StoreRecording(TimeshiftStore& store, StoreDisk& disk);
    ~StoreRecording();
    StoreRecording(const StoreRecording&) = delete;
    StoreRecording& operator=(const StoreRecording&) = delete;

    // Creates the file at path and starts at the picture that contains position.
    DiskError Start(const std::string& path, uint64_t position);
    // Copies at most maxBytes of the whole pictures the store holds beyond the recording's end,
    // none from the picture that contains upTo on; returns the bytes written. A disk error ends
    // the recording (see Error).
    size_t Pump(size_t maxBytes = kPumpBytes, uint64_t upTo = kNewest);
    // Copies the rest up to the picture that contains upTo, ends the stream with its end code
    // and closes the file.
    void Stop(uint64_t upTo = kNewest);

    bool Active() const { return active_; }
    // Why the recording ended by itself; None while it runs or after Stop.
    DiskError Error() const { return error_; }
    uint64_t BytesWritten() const { return fileSize_; }
    // The stream time recorded so far, in 90 kHz ticks.
    int64_t RecordedTicks() const;

    static constexpr size_t kPumpBytes = 1024 * 1024;
    static constexpr uint64_t kNewest = UINT64_MAX;

   private:
    void Fail(DiskError error);

    TimeshiftStore& store_;
    StoreDisk& disk_;
    std::unique_ptr<StoreFile> file_;
    std::unique_ptr<uint8_t[]> buffer_;
    StoreCursor cursor_;
    int64_t startTicks_ = 0;
    std::atomic<int64_t> endTicks_{0};
    std::atomic<uint64_t> fileSize_{0};
    uint64_t wholeEnd_ = 0;  // the file's size at the end of its last whole picture
    std::atomic<bool> active_{false};
    std::atomic<DiskError> error_{DiskError::None};
};

}  // namespace satlyx::capture
