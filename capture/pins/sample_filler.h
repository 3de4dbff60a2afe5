#pragma once
// What an output pin's worker puts into each media sample: colour bars, empty samples, or fixed
// blocks of the received programme from the output queue.

#include <atomic>
#include <cstdint>
#include <optional>

#include "capture/pins/media_types.h"

namespace satlyx::pins {

// The output queue as the pins read it (reader 0 only).
class ProgrammeQueue {
   public:
    virtual ~ProgrammeQueue() = default;
    virtual bool HasData(int reader, uint32_t count) = 0;
    virtual uint32_t Read(int reader, uint8_t* destination, uint32_t count) = 0;
    virtual uint32_t ReadToMark(int reader, uint8_t* destination, uint32_t count,
                                bool& hitMark) = 0;
    virtual void ClearMark() = 0;
    // True once after the reader was moved (a seek, a return to live, a store that overtook it):
    // the next sample does not continue the previous one.
    virtual bool TakeDiscontinuity() { return false; }
};

// What a pin reads of its filter and the streaming session.
class PinSource {
   public:
    virtual ~PinSource() = default;
    virtual bool StreamThreadEnded() const = 0;
    // The filter's restorePlayback field; 0 means the start found nothing to stream.
    virtual bool RestorePlayback() const = 0;
    virtual int32_t PictureWidth() const = 0;
    virtual int32_t PictureHeight() const = 0;
    // Null while the session streams nothing.
    virtual ProgrammeQueue* OutputQueue() = 0;
    // The pipeline's sample clock in 100 ns units.
    virtual int64_t SampleClock() const = 0;
};

// What the pin's own worker provides.
class PinServices {
   public:
    virtual ~PinServices() = default;
    // Tells the graph that the stream is lost (EC_ERRORABORT with E_FAIL).
    virtual void NotifyErrorAbort() = 0;
    // Waits while pumping messages; false when the worker has been asked to stop meanwhile.
    virtual bool Wait(uint32_t milliseconds) = 0;
    // The system millisecond clock.
    virtual uint32_t NowMs() = 0;
};

struct TimeRange {
    int64_t start;
    int64_t end;
    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

// What the worker applies to the media sample after a fill.
struct FilledSample {
    bool delivered = true;  // false: the pin gave up (E_FAIL), the worker loop ends
    int32_t dataLength = 0;
    std::optional<TimeRange> sampleTime;
    std::optional<TimeRange> mediaTime;
    std::optional<bool> discontinuity;  // unset: leave the sample's flag alone
    std::optional<bool> preroll;
    std::optional<bool> syncPoint;
};

// The longest pause at worker start: it lets the stream fill the queue first. A programme pin
// ends it as soon as the queue holds its first sample.
inline constexpr uint32_t kWorkerStartPause = 3500;
inline constexpr uint32_t kDataPollInterval = 5;
inline constexpr int kDataPollLimit = 3000;  // about 15 s without data

// Block size a programme pin reads per sample; 0 for the pins that carry no programme.
uint32_t ProgrammeBlockSize(PinKind kind);
// The first sample after a worker start: shorter for the program and video streams, so that the
// first picture need not wait for a whole block (about 0.3 s of a 4 Mbit/s stream). 64 KiB, 32
// packs, holds the sync point's sequence header and its first picture; every later sample is a
// whole block again and the bytes are the same.
uint32_t FirstSampleSize(PinKind kind);

class PinSampleFiller {
   public:
    PinSampleFiller(PinKind kind, PinSource& source, PinServices& services);

    // Clears the state and pauses until the first sample's data is there (at most 3.5 s); the
    // next programme sample is the first one.
    void OnWorkerStart();
    void OnWorkerEnd() { stopped_ = true; }
    FilledSample Fill(uint8_t* buffer, int32_t bufferSize);

    PinKind Kind() const { return kind_; }
    int64_t StreamTime() const { return streamTime_; }
    bool Stopped() const { return stopped_; }

   private:
    FilledSample FillColourBars(uint8_t* buffer, int32_t bufferSize);
    FilledSample FillProgramme(uint8_t* buffer, int32_t bufferSize);

    PinKind kind_;
    PinSource& source_;
    PinServices& services_;
    // Written by the pin's worker, read by the filter's seeking calls on any thread.
    std::atomic<int64_t> streamTime_{0};
    bool stopped_ = false;
    bool firstSample_ = false;
};

}  // namespace satlyx::pins
