#include "capture/timeshift/store_recording.h"

#include <algorithm>

#include "capture/pipeline/program_stream_format.h"

namespace satlyx::capture {

namespace {
constexpr size_t kCopyBytes = 256 * 1024;
constexpr uint8_t kProgramEndCode[] = {0x00, 0x00, 0x01, 0xB9};
}  // namespace

StoreRecording::StoreRecording(TimeshiftStore& store, StoreDisk& disk) : store_(store), disk_(disk)
{
}

StoreRecording::~StoreRecording()
{
    Stop();
}

DiskError StoreRecording::Start(const std::string& path, uint64_t position)
{
    Stop();
    DiskError error = DiskError::None;
    file_ = disk_.Create(path, false, &error);
    if (!file_) return error == DiskError::None ? DiskError::CannotCreate : error;
    if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kCopyBytes);
    cursor_ = {store_.PictureStart(position), false};
    startTicks_ = store_.TicksAt(cursor_.position);
    endTicks_ = startTicks_;
    fileSize_ = 0;
    wholeEnd_ = 0;
    error_ = DiskError::None;
    active_ = true;
    return DiskError::None;
}

size_t StoreRecording::Pump(size_t maxBytes, uint64_t upTo)
{
    size_t copied = 0;
    while (active_ && copied < maxBytes) {
        // Whole pictures only: the file then ends where a player expects a picture to end,
        // whenever the recording stops.
        const uint64_t end = store_.PictureStart(std::min(store_.ReadableEnd(), upTo));
        if (cursor_.position >= end) break;
        const uint64_t wanted = std::min<uint64_t>(end - cursor_.position,
                                                   std::min(kCopyBytes, maxBytes - copied));
        const size_t n = store_.Read(cursor_, buffer_.get(), static_cast<size_t>(wanted));
        if (n == 0) break;
        // A gap (the ring overtook the recording) just shows as a jump of the clock references.
        cursor_.discontinuity = false;
        const DiskError error = file_->WriteAt(fileSize_, buffer_.get(), n);
        if (error != DiskError::None) {
            Fail(error);
            break;
        }
        fileSize_ += n;
        copied += n;
        if (store_.PictureStart(cursor_.position) == cursor_.position) wholeEnd_ = fileSize_;
        endTicks_ = store_.TicksAt(cursor_.position);
    }
    return copied;
}

void StoreRecording::Fail(DiskError error)
{
    // The file keeps its whole pictures and ends as a stream should, so that it plays to its
    // end without a broken picture; the few bytes of the end code fit where the cut made room.
    if (file_->Truncate(wholeEnd_)) {
        fileSize_ = wholeEnd_;
        if (file_->WriteAt(fileSize_, kProgramEndCode, sizeof kProgramEndCode) != DiskError::None) {
            file_->Truncate(fileSize_);
        }
    }
    file_.reset();
    active_ = false;
    error_ = error;
}

void StoreRecording::Stop(uint64_t upTo)
{
    if (!active_) return;
    while (Pump(kPumpBytes, upTo) > 0) {
    }
    if (!active_) return;
    if (file_->WriteAt(fileSize_, kProgramEndCode, sizeof kProgramEndCode) != DiskError::None) {
        file_->Truncate(fileSize_);
    }
    file_.reset();
    active_ = false;
}

int64_t StoreRecording::RecordedTicks() const
{
    return endTicks_ - startTicks_;
}

}  // namespace satlyx::capture
