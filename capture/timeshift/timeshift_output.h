#pragma once
// Between the stream thread, the timeshift store and the output pin: the multiplexer's packs go
// into the store and, while the pin is at live, into the output queue as without timeshift. When
// the queue is full (the graph is paused) or the host seeks back, the pin goes on reading from
// the store at exactly the byte it had reached, and the stream thread never waits for it. A
// recording started here copies from the store on the stream thread, between its packs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture/pipeline/pipeline_output.h"
#include "capture/timeshift/store_recording.h"
#include "capture/timeshift/timeshift_store.h"

namespace satlyx::capture {

class SampleQueue;

class TimeshiftOutput final : public PipelineOutput {
   public:
    // store must be started; queue is the session's output queue, read by reader 0.
    TimeshiftOutput(SampleQueue& queue, TimeshiftStore& store, StoreDisk& disk);
    ~TimeshiftOutput() override;

    // Stream thread.
    void Write(const uint8_t* data, size_t n) override;
    void SetMark() override;

    // The pin's worker (one reader). A request of the controls below takes effect here.
    bool HasData(uint32_t count);
    uint32_t Read(uint8_t* out, uint32_t count);
    // True once after the pin was moved: the next sample does not continue the previous one.
    bool TakeDiscontinuity();

    // Controls, from any thread.
    bool Live() const { return live_; }
    // How far the pin is behind live (ticks of 90 kHz); 0 at live.
    int64_t BehindLiveTicks() const;
    // Moves the pin by ticks (negative: back) from where it is, not before the oldest kept
    // picture; reaching live goes live.
    void SeekBy(int64_t ticks);
    void GoLive();
    // Records from the picture the pin is at into path.
    DiskError StartRecording(const std::string& path);
    void StopRecording();
    bool Recording() const;
    // Why the last recording ended by itself (None while it runs or after a stop).
    DiskError RecordingError() const;
    int64_t RecordedTicks() const;

   private:
    enum class Request { None, SeekBy, GoLive };

    void TakeRequest();
    void MoveTo(uint64_t position);
    void PumpRecording();

    SampleQueue& queue_;
    TimeshiftStore& store_;

    // What the stream thread does with each pack.
    std::atomic<bool> feedQueue_{true};
    std::atomic<bool> queueFull_{false};
    std::atomic<bool> liveWanted_{false};  // feed the queue again from the next picture
    std::atomic<bool> liveReady_{false};   // the queue holds the stream from liveStart_ on
    std::atomic<uint64_t> liveStart_{0};
    uint64_t written_ = 0;
    // Taken by the pin for a switch and by the stream thread (only trying) to go live, so that
    // a seek back and a return to live cannot cross.
    std::mutex switchLock_;

    // The pin's state; position_ mirrors where it stands for the controls.
    std::atomic<bool> live_{true};
    uint64_t liveRead_ = 0;  // store position of the next byte the pin reads from the queue
    StoreCursor cursor_;
    std::atomic<uint64_t> position_{0};
    bool discontinuity_ = false;

    std::atomic<bool> requestPending_{false};
    mutable std::mutex requestLock_;
    Request request_ = Request::None;
    int64_t requestTicks_ = 0;

    mutable std::mutex recordingLock_;
    StoreRecording recording_;
    std::atomic<bool> recordingActive_{false};
    uint64_t pumpedUpTo_ = 0;
};

}  // namespace satlyx::capture
