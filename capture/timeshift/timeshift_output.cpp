/*
 * Hands the stream to a reader either from the live queue or from the store, and switches between
 * the two by byte position. Write runs on the stream thread: it gives the data to the store, then
 * to the queue while that is fed, then lets a recording copy on. HasData and Read run on the
 * reader's thread and first call TakeRequest, where waiting seeks and switches take effect. Atomic
 * flags carry the switches between the threads, and switchLock_ keeps a seek from crossing a
 * return to live. Queue and store share one count of positions, so both must see the same bytes
 * from the start.
 */
#include "capture/timeshift/timeshift_output.h"

#include <algorithm>

#include "capture/pipeline/program_stream_format.h"
#include "capture/queue/sample_queue.h"

namespace satlyx::capture {

TimeshiftOutput::TimeshiftOutput(SampleQueue& queue, TimeshiftStore& store, StoreDisk& disk)
    : queue_(queue), store_(store), recording_(store, disk)
{
}

TimeshiftOutput::~TimeshiftOutput()
{
    // Stopping copies the rest of a running recording out of the store, so the store must still
    // exist here.
    StopRecording();
}

void TimeshiftOutput::Write(const uint8_t* data, size_t n)
{
    // The store comes first, so bytes the queue has no room for can still be read from there.
    store_.Write(data, n);
    if (liveWanted_ && n >= kPackSize && PackHasSystemHeader(data)) {
        // Live again from a picture a decoder can start at; the queue is not read meanwhile.
        std::unique_lock lock(switchLock_, std::try_to_lock);
        // Checked again under the lock, because MoveTo may have cleared the wish since the test
        // above.
        if (lock.owns_lock() && liveWanted_) {
            queue_.Reset();
            // written_ does not include this data yet, so it is the store position of the first
            // byte put into the emptied queue. liveReady_ is set last, when liveStart_ is valid
            // for the reader.
            liveStart_ = written_;
            liveWanted_ = false;
            feedQueue_ = true;
            liveReady_ = true;
        }
    }
    if (feedQueue_) {
        if (queue_.HasRoom(n)) {
            queue_.Write(data, n);
        } else {
            const StoreState state = store_.State();
            if (state == StoreState::Off || state == StoreState::Failed) {
                queue_.Write(data, n);  // nothing to go on from: wait as without timeshift
            } else {
                // The pin stopped reading (a paused graph): it goes on from the store.
                feedQueue_ = false;
                queueFull_ = true;
            }
        }
    }
    // Counted whether or not the queue took the data, since liveStart_ has to be a position in the
    // store.
    written_ += n;
    PumpRecording();
}

void TimeshiftOutput::SetMark()
{
    queue_.SetMark();
}

void TimeshiftOutput::PumpRecording()
{
    if (!recordingActive_) return;
    // The recording follows the picture the pin stands at, not live: it holds what was watched,
    // paused where the picture paused.
    const uint64_t end = std::min(store_.ReadableEnd(), position_.load());
    if (end == pumpedUpTo_) return;
    // A stop on another thread copies the rest itself; the stream thread does not wait for it.
    std::unique_lock lock(recordingLock_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // A full portion may have left more behind, so pumpedUpTo_ stays and the next Write copies on.
    // A smaller one has caught up, and calls are skipped until end moves.
    if (recording_.Pump(StoreRecording::kPumpBytes, end) < StoreRecording::kPumpBytes) pumpedUpTo_ = end;
    recordingActive_ = recording_.Active();
}

// Runs on the reader's thread before it looks for data, so live_, cursor_ and liveRead_ change
// between reads and not during one. A request is applied first, then a full queue, then a finished
// return to live.
void TimeshiftOutput::TakeRequest()
{
    if (requestPending_) {
        Request request = Request::None;
        int64_t ticks = 0;
        {
            // The request is copied out and cleared under the lock but carried out after it, so
            // SeekBy and GoLive do not wait for the store.
            std::lock_guard guard(requestLock_);
            request = request_;
            ticks = requestTicks_;
            request_ = Request::None;
            requestTicks_ = 0;
            requestPending_ = false;
        }
        if (request == Request::SeekBy) {
            const uint64_t from = live_ ? liveRead_ : cursor_.position;
            bool atLive = false;
            // The step counts from the picture at or before the reader: from a picture at 900000,
            // a step of -450000 looks for the one nearest to 450000.
            const uint64_t to = store_.PositionAt(store_.TicksAt(from) + ticks, &atLive);
            if (ticks > 0 && atLive) {
                request = Request::GoLive;
            } else {
                MoveTo(to);
            }
        }
        // This just asks for live. The reader stays with the store until Write has found a start
        // and set liveReady_.
        if (request == Request::GoLive && !live_) liveWanted_ = true;
    }
    // A store that failed keeps what it had; the pin that has read all of it goes live again.
    if (!live_ && !liveWanted_ && cursor_.position >= store_.ReadableEnd() &&
        store_.State() == StoreState::Failed) {
        liveWanted_ = true;
    }
    if (live_ && queueFull_) {
        std::lock_guard guard(switchLock_);
        queueFull_ = false;
        live_ = false;
        // Reading continues at the next byte the queue would have given, so this switch is no
        // discontinuity. What is left in the queue is read from the store instead.
        cursor_ = {liveRead_, false};
    }
    if (!live_ && liveReady_) {
        std::lock_guard guard(switchLock_);
        liveReady_ = false;
        live_ = true;
        liveRead_ = liveStart_;
        position_ = liveRead_;
        discontinuity_ = true;
    }
}

void TimeshiftOutput::MoveTo(uint64_t position)
{
    // All flags change under one lock, so a return to live that Write was preparing is cancelled
    // as a whole. Otherwise a late liveReady_ would pull the reader away from the place it was
    // moved to.
    std::lock_guard guard(switchLock_);
    feedQueue_ = false;
    queueFull_ = false;
    liveWanted_ = false;
    liveReady_ = false;
    live_ = false;
    cursor_ = {position, false};
    position_ = position;
    discontinuity_ = true;
}

bool TimeshiftOutput::HasData(uint32_t count)
{
    TakeRequest();
    if (live_) return queue_.HasData(0, count);
    return store_.ReadableEnd() >= cursor_.position + count;
}

uint32_t TimeshiftOutput::Read(uint8_t* out, uint32_t count)
{
    TakeRequest();
    if (live_) {
        const auto n = static_cast<uint32_t>(queue_.Read(0, out, count));
        liveRead_ += n;
        position_ = liveRead_;
        return n;
    }
    const auto n = static_cast<uint32_t>(store_.Read(cursor_, out, count));
    // The store sets this when the ring has overwritten the cursor's place and reading went on at
    // the oldest picture. It is cleared here so that one gap is reported once.
    if (cursor_.discontinuity) {
        cursor_.discontinuity = false;
        discontinuity_ = true;
    }
    position_ = cursor_.position;
    return n;
}

bool TimeshiftOutput::TakeDiscontinuity()
{
    const bool taken = discontinuity_;
    discontinuity_ = false;
    return taken;
}

int64_t TimeshiftOutput::BehindLiveTicks() const
{
    if (live_) return 0;
    const int64_t behind = store_.LiveTicks() - store_.TicksAt(position_);
    return behind > 0 ? behind : 0;
}

void TimeshiftOutput::SeekBy(int64_t ticks)
{
    std::lock_guard guard(requestLock_);
    // Steps add up until the reader takes them: two of -900000 become one of -1800000. A waiting
    // GoLive is replaced, and the sum then starts from zero.
    if (request_ != Request::SeekBy) requestTicks_ = 0;
    request_ = Request::SeekBy;
    requestTicks_ += ticks;
    requestPending_ = true;
}

void TimeshiftOutput::GoLive()
{
    std::lock_guard guard(requestLock_);
    request_ = Request::GoLive;
    requestTicks_ = 0;
    requestPending_ = true;
}

DiskError TimeshiftOutput::StartRecording(const std::string& path)
{
    std::lock_guard guard(recordingLock_);
    const DiskError error = recording_.Start(path, position_);
    // Forgets how far the previous recording was copied, so that the first pump is not skipped as
    // already done.
    pumpedUpTo_ = 0;
    recordingActive_ = recording_.Active();
    return error;
}

void TimeshiftOutput::StopRecording()
{
    std::lock_guard guard(recordingLock_);
    // The rest is copied up to the reader's picture, not to live, as PumpRecording does while the
    // recording runs.
    recording_.Stop(position_);
    recordingActive_ = false;
}

bool TimeshiftOutput::Recording() const
{
    std::lock_guard guard(recordingLock_);
    return recording_.Active();
}

DiskError TimeshiftOutput::RecordingError() const
{
    std::lock_guard guard(recordingLock_);
    return recording_.Error();
}

int64_t TimeshiftOutput::RecordedTicks() const
{
    std::lock_guard guard(recordingLock_);
    return recording_.RecordedTicks();
}

}  // namespace satlyx::capture
