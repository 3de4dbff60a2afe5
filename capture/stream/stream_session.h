#pragma once
// The streaming session: one connection per wanted PID to the receiver's streaming server (data
// over TCP, or UDP datagrams announced on the TCP connection), the stream thread that drains them
// without blocking into the pipeline, and the output queue that the consumer reads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"
#include "capture/receiver/call_result.h"
#include "capture/receiver/platform_services.h"
#include "capture/stream/stream_recovery.h"
#include "capture/stream/stream_rules.h"
#include "capture/stream/stream_service.h"
#include "capture/stream/stream_statistics.h"
#include "common/net/socket.h"

namespace satlyx::capture {

class TimeshiftSession;

struct StreamSessionOptions {
    // Local UDP ports announced to the receiver; tests move them off the fixed ones.
    uint16_t videoUdpPort = kVideoUdpPort;
    uint16_t audioUdpPort = kAudioUdpPort;
    // Replaces the pipeline's 5 ms pause of the sync search (null: real sleep).
    std::function<void(std::chrono::milliseconds)> pipelineSleep;
    // Keeps the program stream of a multiplexing session for pausing, seeking and recording
    // (null, or set to 0 minutes: the pipeline writes into the output queue alone).
    TimeshiftSession* timeshift = nullptr;
};

class StreamSession final : public StreamService {
   public:
    static constexpr size_t kVideoBufferSize = 524288;
    static constexpr size_t kAudioBufferSize = 65536;
    static constexpr size_t kVideoTcpRead = 131072;
    static constexpr size_t kAudioTcpRead = 16384;
    static constexpr size_t kUdpRead = 65536;
    static constexpr size_t kVideoRoundLimit = 524288;
    static constexpr size_t kAudioRoundLimit = 65536;
    static constexpr int32_t kVideoReceiveBuffer = 131072;
    static constexpr int32_t kAudioReceiveBuffer = 16384;
    // An idle round waits for data on the stream sockets, at most this long, so that a stop is
    // noticed within that time.
    static constexpr int kIdleWaitLimitMs = 50;
    // A stream connection opened again after a break gives the receiver this long to answer; the
    // thread must stay able to notice a stop.
    static constexpr int kReconnectTimeoutMs = 1000;

    explicit StreamSession(PlatformServices& services, StreamSessionOptions options = {});
    ~StreamSession();
    StreamSession(const StreamSession&) = delete;
    StreamSession& operator=(const StreamSession&) = delete;

    // Opens the wanted streams (PID > 0) and starts the stream thread. Failed when a wanted
    // connection cannot be opened (nothing stays open then), when nothing is wanted, or when
    // another session of the process is streaming.
    CallResult StartStreaming(int32_t videoPid, int32_t audioPid, std::string_view host,
                              uint16_t port) override;
    // Ends the thread (also one blocked on a full output queue) and frees everything; harmless
    // when nothing streams.
    void StopStreaming() override;

    // Settings and flags shared with the parameter interface.
    void SetUdpMode(bool udp) override { udpMode_ = udp; }
    bool UdpMode() const override { return udpMode_; }
    // Whether the program-stream consumer is connected; decides between multiplexing and nothing
    // when both streams run.
    void SetProgramStreamConnected(bool connected) override { programStreamConnected_ = connected; }
    void SetAudioMarkerSeen(int32_t seen) override { audioMarkerSeen_ = seen; }
    int32_t AudioMarkerSeen() const override { return audioMarkerSeen_; }
    void SetAudioMarkerEvent(uint64_t handle) override { audioMarkerEvent_ = handle; }
    void SetPidLookup(PidLookup lookup) override { pidLookup_ = std::move(lookup); }
    // Safe on any thread, also while a stop frees the pipeline.
    std::optional<PipelineStatus> Status() const override;
    std::optional<Bitrates> QueryBitrates() override
    {
        return statistics_.QueryBitrates(services_.NowMs());
    }
    // The pipeline's sample clock; 0 when no pipeline exists. Safe on any thread.
    uint64_t SampleClock() const;

    // State read by the consumers while streaming (null / false when idle). Only for the thread
    // that starts and stops the session, or between those two.
    StreamPipeline* Pipeline() const { return pipeline_.get(); }
    SampleQueue* OutputQueue() const { return outputQueue_.get(); }
    bool ThreadEnded() const { return threadEnded_; }
    // A stream's TCP connection was closed by the receiver (or failed) while streaming over TCP;
    // cleared when the streams are open again.
    bool VideoConnectionLost() const { return videoLost_; }
    bool AudioConnectionLost() const { return audioLost_; }
    // The streams broke and the thread is asking the receiver for them again.
    bool Reconnecting() const { return reconnecting_; }
    // Breaks seen, and those after which the receiver sent again, in this session.
    uint64_t StreamBreaks() const { return streamBreaks_; }
    uint64_t Reconnections() const { return reconnections_; }
    // The thread ended because the receiver stayed away (rather than on a stop).
    bool GaveUp() const { return gaveUp_; }
    StreamStatistics& Statistics() { return statistics_; }
    // Lost, late or restarted UDP datagram sequences in this session.
    uint64_t StreamGaps() const { return streamGaps_; }
    // Datagrams left out in this session: from another address, from another port of the
    // receiver, or the previous session's.
    uint64_t ForeignDatagrams() const { return foreignDatagrams_; }

   private:
    void StreamThread();
    void CloseSockets();
    // After a break: closes the streams, resets the pipeline and opens them again on the
    // schedule; false when the thread is to end (a stop, or the receiver stayed away).
    bool RecoverStreams(StreamBreak cause, ReconnectSchedule& schedule, StreamPipeline& pipeline);
    // Opens the wanted streams again at the receiver's address, with the PIDs it names now.
    bool ReopenStreams();

    PlatformServices& services_;
    StreamSessionOptions options_;

    net::Socket videoSocket_;
    net::Socket audioSocket_;
    net::Socket videoUdpSocket_;
    net::Socket audioUdpSocket_;
    std::atomic<bool> udpMode_{false};
    std::atomic<bool> programStreamConnected_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> threadEnded_{true};
    std::atomic<bool> videoLost_{false};
    std::atomic<bool> audioLost_{false};
    std::atomic<int32_t> audioMarkerSeen_{0};
    std::atomic<uint64_t> audioMarkerEvent_{0};
    std::atomic<uint64_t> streamGaps_{0};
    std::atomic<uint64_t> foreignDatagrams_{0};
    std::atomic<bool> reconnecting_{false};
    std::atomic<bool> gaveUp_{false};
    std::atomic<uint64_t> streamBreaks_{0};
    std::atomic<uint64_t> reconnections_{0};
    // What the start opened, for the reconnect: the PIDs (the lookup may change them) and the
    // streaming port.
    int32_t videoPid_ = 0;
    int32_t audioPid_ = 0;
    uint16_t streamPort_ = 0;
    PidLookup pidLookup_;
    // The address the stream requests went to; datagrams come only from there.
    uint32_t receiverAddress_ = 0;
    // The local UDP ports of this session, 0 over TCP.
    uint16_t videoUdpPort_ = 0;
    uint16_t audioUdpPort_ = 0;
    std::unique_ptr<SampleQueue> outputQueue_;
    std::unique_ptr<StreamPipeline> pipeline_;
    // Guards the pipeline pointer against readers on other threads; held only to swap it and to
    // read a few figures, never while waiting.
    mutable std::mutex pipelineLock_;
    StreamStatistics statistics_;
    std::thread thread_;
    bool ownsProcessSlot_ = false;
};

}  // namespace satlyx::capture
