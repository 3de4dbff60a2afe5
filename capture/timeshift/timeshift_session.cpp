/*
 * Owns a store and the output on top of it for the length of one session, and turns milliseconds
 * into ticks for the controls. Begin builds the pair and End takes it down; in between, the
 * controls pass to whichever of the two is there and give a neutral answer when there is none. One
 * mutex guards both pointers and the remembered results, so a control on another thread sees
 * either the whole pair or nothing. The output refers to the store, so it is made after it and
 * destroyed before it.
 */
#include "capture/timeshift/timeshift_session.h"

namespace satlyx::capture {

namespace {
// With 90 kHz ticks this is 90, so 1500 ms become 135000 ticks.
constexpr int64_t kTicksPerMs = kTicksPerSecond / 1000;

RecordingState EndOf(DiskError error)
{
    switch (error) {
        case DiskError::None:
            return RecordingState::Idle;
        case DiskError::Full:
            return RecordingState::DiskFull;
        case DiskError::CannotCreate:
            return RecordingState::CannotCreate;
        case DiskError::Exists:
            return RecordingState::Exists;
        case DiskError::Write:
            // Leaves the switch for the return below, which also catches a value outside the
            // enumeration.
            break;
    }
    return RecordingState::WriteError;
}
}  // namespace

TimeshiftSession::TimeshiftSession(StoreDisk& disk, Clock& clock) : disk_(disk), clock_(clock) {}

TimeshiftSession::~TimeshiftSession()
{
    End();
}

void TimeshiftSession::SetMinutes(uint32_t minutes)
{
    std::lock_guard guard(lock_);
    minutes_ = minutes;
}

uint32_t TimeshiftSession::Minutes() const
{
    std::lock_guard guard(lock_);
    return minutes_;
}

PipelineOutput* TimeshiftSession::Begin(SampleQueue& queue)
{
    // End takes the lock itself and the mutex is not recursive, so it has to run before the guard.
    End();
    std::lock_guard guard(lock_);
    lastEnd_ = RecordingState::Idle;
    startRefused_ = false;
    // Being switched off is not a refusal, so startRefused_ stays false here.
    if (minutes_ == 0) return nullptr;
    auto store = std::make_unique<TimeshiftStore>(disk_, clock_);
    StoreLimits limits;
    limits.minutes = minutes_;
    // The store is started as a local object and handed to store_ only once it runs; a refused one
    // is destroyed on return.
    if (store->Start(limits) == StoreState::Off) {
        startRefused_ = true;
        return nullptr;
    }
    store_ = std::move(store);
    output_ = std::make_unique<TimeshiftOutput>(queue, *store_, disk_);
    return output_.get();
}

void TimeshiftSession::End()
{
    // Both are moved out under the lock and destroyed after it. Closing a recording may copy a lot
    // of data, and the controls do not wait for that: they already find null and answer as if
    // timeshift were off.
    std::unique_ptr<TimeshiftOutput> output;
    std::unique_ptr<TimeshiftStore> store;
    {
        std::lock_guard guard(lock_);
        output = std::move(output_);
        store = std::move(store_);
    }
    output.reset();  // closes a running recording properly
    store.reset();   // deletes the store file
}

TimeshiftOutput* TimeshiftSession::Output()
{
    std::lock_guard guard(lock_);
    // The lock covers fetching the pointer, not its use: End destroys the object, so the pointer
    // must not be used beyond it.
    return output_.get();
}

StoreState TimeshiftSession::State() const
{
    std::lock_guard guard(lock_);
    return store_ ? store_->State() : StoreState::Off;
}

bool TimeshiftSession::StartRefused() const
{
    std::lock_guard guard(lock_);
    return startRefused_;
}

double TimeshiftSession::KeptMinutes() const
{
    std::lock_guard guard(lock_);
    return store_ ? store_->KeptMinutes() : 0;
}

int64_t TimeshiftSession::BehindLiveMs() const
{
    std::lock_guard guard(lock_);
    // The division drops fractions: 134 ticks are 1 ms.
    return output_ ? output_->BehindLiveTicks() / kTicksPerMs : 0;
}

int64_t TimeshiftSession::KeptMs() const
{
    std::lock_guard guard(lock_);
    return store_ ? (store_->LiveTicks() - store_->OldestTicks()) / kTicksPerMs : 0;
}

bool TimeshiftSession::SeekByMs(int64_t ms)
{
    std::lock_guard guard(lock_);
    if (!output_) return false;
    output_->SeekBy(ms * kTicksPerMs);
    return true;
}

bool TimeshiftSession::GoLive()
{
    std::lock_guard guard(lock_);
    if (!output_) return false;
    output_->GoLive();
    return true;
}

DiskError TimeshiftSession::StartRecording(const std::string& path)
{
    std::lock_guard guard(lock_);
    if (!output_) return DiskError::CannotCreate;
    const DiskError error = output_->StartRecording(path);
    // Keeps the outcome of the attempt, since a file that could not be made leaves no active
    // recording to ask. Success is stored as Idle, and Recording then reports the running state
    // from the output.
    lastEnd_ = EndOf(error);
    return error;
}

void TimeshiftSession::StopRecording()
{
    std::lock_guard guard(lock_);
    if (output_) output_->StopRecording();
    lastEnd_ = RecordingState::Idle;
}

RecordingState TimeshiftSession::Recording() const
{
    std::lock_guard guard(lock_);
    // Without an output the last remembered result is all there is to tell.
    if (!output_) return lastEnd_;
    if (output_->Recording()) return RecordingState::Recording;
    const DiskError error = output_->RecordingError();
    return error != DiskError::None ? EndOf(error) : lastEnd_;
}

int64_t TimeshiftSession::RecordedMs() const
{
    std::lock_guard guard(lock_);
    return output_ ? output_->RecordedTicks() / kTicksPerMs : 0;
}

}  // namespace satlyx::capture
