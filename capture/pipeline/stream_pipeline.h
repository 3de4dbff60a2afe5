#pragma once
// Per-session parsing and multiplexing context: reassembles the received video and audio PES
// byte streams into bounded queues of timestamped packets, finds a common sync point, and writes
// an MPEG-2 program stream of 2048-byte packs (or the plain elementary streams) into the output
// queue. Only the stream thread calls its operations; the status readers are safe from any
// thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "capture/pipeline/packet_queue.h"
#include "capture/pipeline/pes_packet.h"
#include "capture/pipeline/pipeline_output.h"
#include "capture/pipeline/program_stream_format.h"
#include "capture/pipeline/pts.h"
#include "capture/queue/large_buffer.h"

namespace satlyx::capture {

class SampleQueue;

// Platform services the pipeline needs, replaceable for tests and tools.
struct PipelineHooks {
    // Paces the sync search (5 ms per call while waiting); null sleeps for real.
    std::function<void(std::chrono::milliseconds)> sleep;
    // One debugger output line, e.g. "ReSync !!!\r\n"; null discards it.
    std::function<void(std::string_view)> debugLine;
    // The audio elementary hand-over met the marker frame: stands in for setting
    // audioMarkerSeen and signalling audioMarkerEvent. Null ignores it.
    std::function<void()> audioMarker;
    // A step of the stream's start, the first time the pipeline reaches it (the steps of
    // Milestone); null ignores them. Only timing measurements set it.
    std::function<void(std::string_view)> milestone;
};

// Hooks for tests and benchmarks: no sleeping, no output.
PipelineHooks QuietPipelineHooks();

class StreamPipeline {
   public:
    static constexpr size_t kVideoInputCapacity = 8388608;
    static constexpr size_t kAudioInputCapacity = 262144;
    static constexpr uint32_t kMuxRate = 10080000;
    static constexpr double kFrameRate = 25.0;
    static constexpr int64_t kPtsOffset = 21600;
    static constexpr double kAudioLead = 14400;
    static constexpr std::chrono::milliseconds kSyncSearchPause{5};

    // outputQueue may be null: packs and payloads are then built and dropped. The queue must
    // outlive the pipeline. Throws std::bad_alloc when the input buffers cannot be allocated.
    explicit StreamPipeline(SampleQueue* outputQueue, PipelineHooks hooks = {});
    // Output to any consumer; output must outlive the pipeline.
    explicit StreamPipeline(PipelineOutput& output, PipelineHooks hooks = {});
    ~StreamPipeline();
    StreamPipeline(const StreamPipeline&) = delete;
    StreamPipeline& operator=(const StreamPipeline&) = delete;

    // Input stages: append received bytes and queue every complete packet they now contain.
    void PushVideo(const uint8_t* data, size_t n);
    // Room for n bytes behind the buffered video input, null when there is none. Bytes received
    // straight into it need no copy: each PushVideo then names the next of them in order. The
    // room stays untouched by the pipeline until pushed, and stays valid for pushing after that.
    uint8_t* VideoInputRoom(size_t n);
    void PushAudio(const uint8_t* data, size_t n);

    // A recording has ended (a live stream never does): cut what the input stages hold back
    // while they wait for the next sequence header or the next audio packet. From then on the
    // multiplexer needs no look-ahead for that stream and writes its last packets too.
    void EndVideoInput();
    void EndAudioInput();

    // Bytes of that stream were lost in transit just before the next push (a gap in the UDP
    // sequence numbers): the damaged stretch is cut out, from the last start code before the
    // loss (video) or the first frame not whole (audio), and the stream goes on from the next
    // intact start after it. Timestamps and sync are kept, so only the damaged stretch is lost.
    // Video goes on at a later slice row of the damaged picture only after a loss shorter than
    // the smallest recent picture (lostBytes, an estimate; kUnknownLoss when not known):
    // after a longer one the next rows may be another picture's.
    static constexpr size_t kUnknownLoss = static_cast<size_t>(-1);
    void NoteVideoLoss(size_t lostBytes = kUnknownLoss);
    void NoteAudioLoss();

    // Output stages, one of them per stream-thread round.
    void MultiplexStep();
    void DeliverVideoElementary();
    void DeliverAudioElementary();

    // Drops both queues and inputs and waits for a new sync point; the output time line, the
    // open pack and the counters are kept.
    void ResetPipeline();
    // Looks for a common start of audio and video in the queue heads, dropping heads that
    // cannot be one.
    void SearchSync();
    // The loss-of-sync test for the first two video (v0, v1) and audio (a0, a1) PTS values.
    bool SyncLost(double v0, double v1, double a0, double a1) const;

    // Building blocks of the multiplexer, public for tests and tools.
    void WritePesToPacks(const QueuedPacket& packet, bool writePts, bool interpolate,
                         bool systemHeader, double packetDuration, double stepToNext);
    // The same for a packet that lies whole in one buffer.
    void WritePesToPacks(std::span<const uint8_t> packet, bool writePts, bool interpolate,
                         bool systemHeader, double packetDuration, double stepToNext);
    void PadAndEmitPack();

    // Status, readable from any thread.
    uint64_t resyncCount() const { return resyncCount_.load(std::memory_order_relaxed); }
    bool waitingForSync() const { return waitingForSync_.load(std::memory_order_relaxed); }
    bool videoSeen() const { return videoSeen_.load(std::memory_order_relaxed); }
    bool audioSeen() const { return audioSeen_.load(std::memory_order_relaxed); }
    int32_t audioSampleRate() const { return audioSampleRate_.load(std::memory_order_relaxed); }
    // 100 ns units; put on the output samples.
    uint64_t sampleClock() const { return sampleClock_.load(std::memory_order_relaxed); }

    // State for tests and tools; stream thread only.
    const PacketQueue& VideoQueue() const { return videoQueue_; }
    const PacketQueue& AudioQueue() const { return audioQueue_; }
    PacketQueue& VideoQueue() { return videoQueue_; }
    PacketQueue& AudioQueue() { return audioQueue_; }
    size_t VideoQueueSize() const { return videoQueue_.Size(); }
    size_t AudioQueueSize() const { return audioQueue_.Size(); }
    double VideoPts(size_t i) const { return videoQueue_.PtsAt(i); }
    double AudioPts(size_t i) const { return audioQueue_.PtsAt(i); }
    size_t VideoInputFill() const { return videoFill_; }
    size_t AudioInputFill() const { return audioFill_; }
    size_t PackFill() const { return packFill_; }
    double currentVideoPts() const { return currentVideoPts_; }
    double syncBase() const { return syncBase_; }
    double lastOut() const { return lastOut_; }
    double timeOffset() const { return timeOffset_; }
    bool discontinuity() const { return discontinuity_; }
    uint8_t audioStreamId() const { return audioStreamId_; }
    bool audioElementarySynced() const { return audioElementarySynced_; }

   private:
    static constexpr size_t kNoUnit = static_cast<size_t>(-1);
    static constexpr size_t kRecordedPictures = 256;

    // What the search for the end of one video unit has found so far, so that a unit growing
    // over many pushes is scanned only once, and its pictures are not searched for again.
    struct UnitScan {
        size_t unit = kNoUnit;  // offset of the unit's sequence header in videoInput
        size_t resume = 0;      // offset from the unit where the search goes on
        size_t pictures = 0;    // picture start codes met so far
        // The first picture starts, as offsets from the unit; later ones are searched again.
        uint32_t pictureStarts[kRecordedPictures] = {};
        // A source PES header inside the unit carries a PTS far from the video clock.
        bool sourcePtsJump = false;
        // PTS of a source PES header behind the unit's last picture start: it belongs to the
        // picture that starts the next unit, -1 when there is none.
        double nextUnitPts = -1;
        // Whole pictures of the unit are queued as soon as the next one starts, so that the
        // picture does not wait for the unit's end: how many, the offset where the next one
        // begins, and the smallest of them (0 while none).
        size_t queuedPictures = 0;
        size_t queuedUpTo = 0;
        size_t smallestQueued = 0;
    };
    struct UnitSearch {
        size_t start = 0;
        size_t unitLength = 0;
    };
    UnitSearch FindVideoUnit(size_t offset, size_t len);
    // Searches on for the sequence header that ends the unit at unit (an offset in videoInput)
    // of rem buffered bytes; returns its length, 0 while the end is not there yet.
    size_t ScanUnit(size_t unit, size_t rem);
    // Queues the pictures of the unit at unit (an offset in videoInput) that its scan has not
    // queued yet: all of them when the unit is complete (length bytes), else those whose end
    // has arrived.
    void PacketizeVideoUnit(size_t unit, size_t length);
    void QueueWholePictures(size_t unit);
    // One picture of the unit, bytes [from, to), as packets with stepped timestamps.
    void QueuePicture(const uint8_t* unit, size_t from, size_t to);
    // After a video loss: drops the bytes from the cut up to the start code the stream goes on
    // from; false while that start code has not arrived.
    bool SkipDamagedVideo();
    // Cuts what the audio input holds into chunks without waiting for further packets; with
    // keepPartial, a packet whose end is missing keeps its whole frames.
    void FlushAudioInput(bool keepPartial);
    // Moves the unprocessed video bytes to the front of the buffer.
    void CompactVideoInput();
    // The same, together with the bytes queued packets still point at, when few bytes move.
    void MoveVideoInputDown();
    bool AcceptAudioStream(uint8_t* packet);
    // Notes the step from one accepted audio packet (pts, payload bytes) to the next (nextPts);
    // flags a jump while in sync.
    void CheckAudioStep(double pts, double nextPts, size_t payloadBytes);
    void SplitAudioPes(std::span<const uint8_t> packet, double duration);
    // Writes the queue head that is due next; false when sync was lost and the pipeline reset.
    bool WriteNextDue();
    void NoteLineEnd(double end);
    // Hours into a time line: moves syncBase_ up behind the output clock and carries the
    // distance into timeOffset_, so that no distance from the base nears the wrap of PtsDiff.
    void MoveSyncBaseUp();
    void EmitPack();
    // Moves an open pack that is built in the output's place into packBuffer_, before other
    // bytes go to the output.
    void KeepOpenPack();
    void WriteOutput(const uint8_t* data, size_t n);
    void Sleep(std::chrono::milliseconds duration);
    enum Milestone : uint8_t {
        kFirstSequenceHeader = 1,
        kFirstPictureQueued = 2,
        kSyncPoint = 4,
        kFirstOutput = 8,
    };
    // Reports the step to the milestone hook, once per pipeline.
    void Reached(Milestone step)
    {
        if (hooks_.milestone && (milestonesReached_ & step) == 0) ReportMilestone(step);
    }
    void ReportMilestone(Milestone step);

    SampleQueueOutput queueOutput_;
    PipelineOutput* output_;  // null: output is built and dropped
    PipelineHooks hooks_;

    std::atomic<uint64_t> sampleClock_{0};
    std::unique_ptr<uint8_t[]> audioInput_;
    size_t audioFill_ = 0;
    PacketQueue audioQueue_;
    uint8_t audioStreamId_ = 0;
    // Unprocessed video bytes lie at [videoBegin_, videoBegin_ + videoFill_). The bytes before
    // them stay untouched until the buffer is compacted, because queued video packets point
    // into them.
    LargeBuffer videoInput_;
    size_t videoBegin_ = 0;
    size_t videoFill_ = 0;
    PacketQueue videoQueue_;
    double currentVideoPts_ = kUnknownPts;
    double previousVideoPts_ = kUnknownPts;
    // The audio jump test: audio time per payload byte, learned from the previous step, and
    // whether that step agreed with the one before it (only then is it trusted).
    double audioTicksPerByte_ = kUnknownPts;
    bool audioRateConfirmed_ = false;
    uint8_t packBuffer_[kPackSize] = {};
    // The pack being built: packBuffer_, or the place the output offered for it.
    uint8_t* pack_ = packBuffer_;
    size_t packFill_ = 0;
    uint32_t muxRate_ = kMuxRate;
    double frameRate_ = kFrameRate;
    std::atomic<int32_t> audioSampleRate_{0};
    std::atomic<bool> waitingForSync_{true};
    std::atomic<bool> videoSeen_{false};
    std::atomic<bool> audioSeen_{false};
    bool discontinuity_ = false;
    std::atomic<uint64_t> resyncCount_{0};
    double syncBase_ = kUnknownPts;
    double lastOut_ = kUnknownPts;
    double timeOffset_ = 0;
    // Input time at which the last written item of the current time line ends; a new time line
    // starts no earlier, so no picture of it shares a time with one of the old line.
    double lineEnd_ = kUnknownPts;
    int64_t ptsOffset_ = kPtsOffset;
    double audioLead_ = kAudioLead;
    bool audioElementarySynced_ = false;
    bool videoEnded_ = false;
    bool audioEnded_ = false;

    UnitScan unitScan_;
    uint8_t milestonesReached_ = 0;

    // What a video loss still throws away from the incoming bytes: up to the next start code
    // (the picture whose slice of row damagedSliceRow_ was cut goes on with a later row), or up
    // to the next picture or unit start.
    enum class VideoSkip : uint8_t { None, ToNextStartCode, ToNextPicture };
    VideoSkip videoSkip_ = VideoSkip::None;
    uint8_t damagedSliceRow_ = 0;
    // The smallest picture of the last two units packetised (0 while none is known), and of
    // the last one alone: a loss shorter than it cannot reach the same rows of the next picture.
    size_t smallestPicture_ = 0;
    size_t lastUnitSmallestPicture_ = 0;
    // Bytes at the end of the video input not yet looked at by the skip.
    size_t videoSkipped_ = 0;
};

}  // namespace satlyx::capture
