#pragma once
// Timeshift as the filter sees it: the minutes asked for, a store and its output from the start
// of a program-stream session to its stop, and the controls in the units of the parameter
// interface (milliseconds). Off (0 minutes, no room, or not a program stream), the session
// writes into its output queue exactly as without timeshift.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture/timeshift/timeshift_output.h"
#include "capture/timeshift/timeshift_store.h"

namespace satlyx {
class Clock;
}

namespace satlyx::capture {

class SampleQueue;

enum class RecordingState : int32_t {
    Idle = 0,
    Recording = 1,
    // Ended by itself; the value says why.
    DiskFull = 2,
    CannotCreate = 3,
    Exists = 4,
    WriteError = 5,
};

class TimeshiftSession {
   public:
    TimeshiftSession(StoreDisk& disk, Clock& clock);
    ~TimeshiftSession();
    TimeshiftSession(const TimeshiftSession&) = delete;
    TimeshiftSession& operator=(const TimeshiftSession&) = delete;

    // For the next start; 0 is off.
    void SetMinutes(uint32_t minutes);
    uint32_t Minutes() const;

    // At the start of a program-stream session: the output its pipeline writes into, or null
    // when timeshift is off or the disk has no room (the session then writes into queue alone).
    PipelineOutput* Begin(SampleQueue& queue);
    // At the stop, after the stream thread has ended: closes a running recording and deletes
    // the store.
    void End();

    // Null while nothing is kept; the pin reads through it.
    TimeshiftOutput* Output();
    StoreState State() const;
    // True from a start that could make no store (no room on the disk, or no file) to the next.
    bool StartRefused() const;
    // Minutes the store keeps (less than asked when the disk has too little room; 0 while off
    // or before the stream's rate is known).
    double KeptMinutes() const;

    int64_t BehindLiveMs() const;
    // From the oldest kept picture to live.
    int64_t KeptMs() const;
    // False when nothing is kept.
    bool SeekByMs(int64_t ms);
    bool GoLive();
    // From the picture the pin is in; DiskError::None when the file is made.
    DiskError StartRecording(const std::string& path);
    void StopRecording();
    RecordingState Recording() const;
    int64_t RecordedMs() const;

   private:
    StoreDisk& disk_;
    Clock& clock_;
    mutable std::mutex lock_;  // the store and output against a stop on another thread
    uint32_t minutes_ = 0;
    std::unique_ptr<TimeshiftStore> store_;
    std::unique_ptr<TimeshiftOutput> output_;
    RecordingState lastEnd_ = RecordingState::Idle;
    bool startRefused_ = false;
};

}  // namespace satlyx::capture
