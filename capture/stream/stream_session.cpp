#include "capture/stream/stream_session.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "capture/stream/receive_buffer.h"
#include "capture/timeshift/timeshift_session.h"
#include "common/net/socket_extras.h"
#include "common/time/timeline.h"

namespace satlyx::capture {
namespace {

// Only one session per process may stream: the UDP ports and the receiver's streams are shared.
std::atomic<bool> processStreaming{false};

// How each UDP stream of the process's last session ended, on its local port: the next session
// on that port keeps that stream's late datagrams out, also when a host made a new filter for
// it. Written by the stream thread before it ends, read by the start that holds the process's
// slot after it.
struct EndedOnPort {
    uint16_t localPort = 0;
    std::optional<EndedStream> stream;
};
EndedOnPort endedVideo;
EndedOnPort endedAudio;

std::optional<EndedStream> EndedBefore(const EndedOnPort& ended, uint16_t localPort)
{
    return ended.localPort == localPort ? ended.stream : std::nullopt;
}

class SocketReceiveBuffer final : public ReceiveBufferOption {
   public:
    explicit SocketReceiveBuffer(net::Socket& socket) : socket_(socket) {}
    bool Set(int32_t size) override { return socket_.SetReceiveBufferSize(size); }
    std::optional<int32_t> Get() override { return socket_.ReceiveBufferSize(); }
    bool LastErrorIsUnknownOption() override
    {
        return net::IsUnknownOptionError(net::LastSocketError());
    }

   private:
    net::Socket& socket_;
};

// Connects one stream and sends its request; in UDP mode the datagram socket is bound first so
// that nothing the receiver sends is lost. Returns the TCP socket, closed on failure. A UDP port
// that cannot be bound (another program holds it) fails the stream with a diagnostic line: the
// receiver's datagrams could never arrive.
net::Socket OpenStreamConnection(std::string_view host, uint16_t streamPort, uint16_t udpPort,
                                 int32_t pid, int32_t receiveBufferSize, net::Socket& udpSocket,
                                 uint32_t& resolved, PlatformServices& services,
                                 std::optional<int> connectTimeoutMs = std::nullopt)
{
    auto address = net::ResolveIpv4(host);
    if (!address) {
        return {};
    }
    resolved = address->value;
    if (udpPort != 0) {
        udpSocket = net::Socket::OpenUdp();
        if (!udpSocket.IsOpen() || !udpSocket.Bind(net::kAnyAddress, udpPort)) {
            services.DebugLine("UDP port " + std::to_string(udpPort) + " is in use, ABORTED !\n");
            return {};
        }
    }
    if (address->value == 0) {
        return {};
    }
    net::Socket tcp = net::Socket::OpenTcp();
    if (!tcp.IsOpen() || !tcp.Connect(*address, streamPort, connectTimeoutMs)) {
        return {};
    }
    std::string request = StreamRequest(pid, udpPort);
    SocketReceiveBuffer tcpBuffer(tcp);
    RequestReceiveBuffer(tcpBuffer, receiveBufferSize);
    if (udpSocket.IsOpen()) {
        SocketReceiveBuffer udpBuffer(udpSocket);
        RequestReceiveBuffer(udpBuffer, receiveBufferSize);
    }
    tcp.Send(request.data(), request.size());
    return tcp;
}

}  // namespace

StreamSession::StreamSession(PlatformServices& services, StreamSessionOptions options)
    : services_(services), options_(std::move(options))
{
}

StreamSession::~StreamSession()
{
    StopStreaming();
}

CallResult StreamSession::StartStreaming(int32_t videoPid, int32_t audioPid, std::string_view host,
                                         uint16_t port)
{
    if (thread_.joinable() || processStreaming.exchange(true)) {
        return CallResult::Failed;
    }
    ownsProcessSlot_ = true;
    CloseSockets();
    const bool udp = udpMode_;
    const uint16_t videoUdpPort = udp ? options_.videoUdpPort : 0;
    const uint16_t audioUdpPort = udp ? options_.audioUdpPort : 0;
    videoPid_ = videoPid;
    audioPid_ = audioPid;
    streamPort_ = port;
    videoUdpPort_ = videoUdpPort;
    audioUdpPort_ = audioUdpPort;

    auto fail = [this] {
        // Sockets opened before the failing step go at once.
        CloseSockets();
        {
            std::lock_guard lock(pipelineLock_);
            pipeline_.reset();
        }
        if (options_.timeshift) options_.timeshift->End();
        outputQueue_.reset();
        processStreaming = false;
        ownsProcessSlot_ = false;
        return CallResult::Failed;
    };
    if (videoPid > 0) {
        videoSocket_ = OpenStreamConnection(host, port, videoUdpPort, videoPid, kVideoReceiveBuffer,
                                            videoUdpSocket_, receiverAddress_, services_);
        if (!videoSocket_.IsOpen()) return fail();
    }
    if (audioPid > 0) {
        audioSocket_ = OpenStreamConnection(host, port, audioUdpPort, audioPid, kAudioReceiveBuffer,
                                            audioUdpSocket_, receiverAddress_, services_);
        if (!audioSocket_.IsOpen()) return fail();
    }
    uint32_t capacity = OutputQueueCapacity(videoPid > 0, audioPid > 0);
    if (capacity == 0) return fail();
    try {
        outputQueue_ = std::make_unique<SampleQueue>();
        if (!outputQueue_->Allocate(capacity, 1)) return fail();
        outputQueue_->Reset();
        PipelineHooks hooks;
        hooks.sleep = options_.pipelineSleep;
        hooks.debugLine = [this](std::string_view line) { services_.DebugLine(line); };
        hooks.audioMarker = [this] {
            audioMarkerSeen_ = 1;
            services_.SignalEvent(audioMarkerEvent_);
        };
        if (timeline::Enabled()) {
            hooks.milestone = [](std::string_view step) { timeline::Mark(step); };
        }
        // Only a multiplexed program stream is kept: its packs are what a seek can land on.
        PipelineOutput* shifted = nullptr;
        if (options_.timeshift && videoPid > 0 && audioPid > 0 && programStreamConnected_) {
            shifted = options_.timeshift->Begin(*outputQueue_);
        }
        auto pipeline = shifted ? std::make_unique<StreamPipeline>(*shifted, std::move(hooks))
                                : std::make_unique<StreamPipeline>(outputQueue_.get(), std::move(hooks));
        std::lock_guard lock(pipelineLock_);
        pipeline_ = std::move(pipeline);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    statistics_.Reset(services_.NowMs());
    stopRequested_ = false;
    threadEnded_ = false;
    videoLost_ = false;
    audioLost_ = false;
    streamGaps_ = 0;
    foreignDatagrams_ = 0;
    reconnecting_ = false;
    gaveUp_ = false;
    streamBreaks_ = 0;
    reconnections_ = 0;
    thread_ = std::thread(&StreamSession::StreamThread, this);
    timeline::Mark("stream connections open");
    return CallResult::Ok;
}

void StreamSession::StopStreaming()
{
    stopRequested_ = true;
    if (outputQueue_) {
        outputQueue_->Abort();
    }
    if (thread_.joinable()) {
        // The stop ends as soon as the thread has: it notices the request within one round.
        while (!threadEnded_) {
            services_.PumpingWait(1);
        }
        thread_.join();
    }
    CloseSockets();
    // Closes a running recording and deletes the store before the queue it feeds goes.
    if (options_.timeshift) options_.timeshift->End();
    if (outputQueue_) {
        outputQueue_->Destroy();
    }
    outputQueue_.reset();
    std::unique_ptr<StreamPipeline> freed;
    {
        std::lock_guard lock(pipelineLock_);
        freed = std::move(pipeline_);
    }
    freed.reset();
    if (ownsProcessSlot_) {
        processStreaming = false;
        ownsProcessSlot_ = false;
    }
}

std::optional<PipelineStatus> StreamSession::Status() const
{
    std::lock_guard lock(pipelineLock_);
    const StreamPipeline* pipeline = pipeline_.get();
    if (pipeline == nullptr) {
        return std::nullopt;
    }
    return PipelineStatus{pipeline->waitingForSync(), pipeline->videoSeen(), pipeline->audioSeen(),
                          pipeline->resyncCount(), pipeline->audioSampleRate()};
}

uint64_t StreamSession::SampleClock() const
{
    std::lock_guard lock(pipelineLock_);
    return pipeline_ ? pipeline_->sampleClock() : 0;
}

void StreamSession::CloseSockets()
{
    videoSocket_.Close();
    audioSocket_.Close();
    videoUdpSocket_.Close();
    audioUdpSocket_.Close();
}

namespace {

// Whether the TCP connection that announced a UDP stream has ended (closed or reset). Bytes on
// it mean nothing and are dropped.
bool AnnouncementEnded(net::Socket& tcp)
{
    if (!tcp.IsOpen()) return false;
    uint8_t sink[256];
    const net::IoResult result = tcp.Receive(sink, sizeof sink);
    return result.status == net::IoStatus::Error ||
           (result.status == net::IoStatus::Ok && result.bytes == 0);
}

// One stream as the thread reads it.
struct StreamReader {
    net::Socket& tcp;
    net::Socket& udp;
    std::vector<uint8_t>& buffer;
    size_t tcpRead;
    size_t roundLimit;
    SequenceTracker sequence;
    DatagramSenderFilter senders;
    bool started = false;
    // The payloads of the current run of late datagrams in order: when the run grows long
    // enough to restart the count, they are the stream's next bytes, not old ones.
    std::vector<uint8_t> lateRun;
    uint32_t lateRunNext = 0;
    // The datagrams the sender filter holds, a run in order from one sender: they go into the
    // stream when the run is taken.
    std::vector<uint8_t> held;
    DatagramSender heldFrom;
    uint32_t heldNext = 0;
    uint32_t heldCount = 0;
};

}  // namespace

void StreamSession::StreamThread()
{
    std::vector<uint8_t> videoBuffer;
    std::vector<uint8_t> audioBuffer;
    try {
        videoBuffer.resize(kVideoBufferSize);
        audioBuffer.resize(kAudioBufferSize);
    } catch (const std::bad_alloc&) {
        threadEnded_ = true;
        return;
    }
    for (net::Socket* socket : {&videoSocket_, &audioSocket_, &videoUdpSocket_, &audioUdpSocket_}) {
        if (socket->IsOpen()) socket->SetNonBlocking(true);
    }
    StreamReader video{videoSocket_,
                       videoUdpSocket_,
                       videoBuffer,
                       kVideoTcpRead,
                       kVideoRoundLimit,
                       {},
                       DatagramSenderFilter(receiverAddress_,
                                            EndedBefore(endedVideo, videoUdpPort_)),
                       false,
                       {},
                       0,
                       {},
                       {},
                       0,
                       0};
    StreamReader audio{audioSocket_,
                       audioUdpSocket_,
                       audioBuffer,
                       kAudioTcpRead,
                       kAudioRoundLimit,
                       {},
                       DatagramSenderFilter(receiverAddress_,
                                            EndedBefore(endedAudio, audioUdpPort_)),
                       false,
                       {},
                       0,
                       {},
                       {},
                       0,
                       0};
    StreamPipeline& pipeline = *pipeline_;

    // Reads what has arrived on one stream, up to its round limit; false when nothing came.
    auto readStream = [&](StreamReader& stream, bool isVideo) {
        bool any = false;
        size_t roundTotal = 0;
        for (;;) {
            uint8_t* data = stream.buffer.data();
            size_t payload = 0;
            size_t length = 0;
            if (stream.udp.IsOpen()) {
                net::Ipv4Address fromAddress;
                uint16_t fromPort = 0;
                net::IoResult result =
                    stream.udp.ReceiveFrom(data, kUdpRead, &fromAddress, &fromPort);
                if (result.status != net::IoStatus::Ok || result.bytes < 1) break;
                length = result.bytes;
                auto datagram = SplitDatagram(data, length);
                const DatagramSender from{fromAddress.value, fromPort};
                const SenderVerdict verdict =
                    datagram ? stream.senders.Judge(from, datagram->sequence)
                             : SenderVerdict::Ignore;
                const bool heldRunGoesOn = stream.heldCount > 0 && from == stream.heldFrom &&
                                           datagram && datagram->sequence == stream.heldNext;
                if (verdict == SenderVerdict::Ignore) {
                    // Too short for a trailer, or not this session's stream: neither its bytes
                    // nor its number may touch the stream.
                    if (datagram) ++foreignDatagrams_;
                    roundTotal += length;
                    if (roundTotal > stream.roundLimit) break;
                    continue;
                }
                payload = datagram->payloadLength;
                if (!heldRunGoesOn) {
                    // A held run that was not taken was not the stream.
                    foreignDatagrams_ += stream.heldCount;
                    stream.held.clear();
                    stream.heldCount = 0;
                }
                if (verdict == SenderVerdict::Hold) {
                    stream.held.insert(stream.held.end(), data, data + payload);
                    stream.heldFrom = from;
                    stream.heldNext = datagram->sequence + 1;
                    ++stream.heldCount;
                    roundTotal += length;
                    if (roundTotal > stream.roundLimit) break;
                    continue;
                }
                if (verdict == SenderVerdict::NewSender) {
                    // The receiver sends from a new socket or counts anew: a new stream,
                    // counted from here.
                    stream.sequence = SequenceTracker{};
                    pipeline.ResetPipeline();
                    ++streamGaps_;
                }
                if (heldRunGoesOn) {
                    // The held run was the start of the stream: it goes first, in order.
                    if (isVideo) {
                        statistics_.AddVideoBytes(stream.held.size());
                        pipeline.PushVideo(stream.held.data(), stream.held.size());
                    } else {
                        statistics_.AddAudioBytes(stream.held.size());
                        pipeline.PushAudio(stream.held.data(), stream.held.size());
                    }
                    stream.held.clear();
                    stream.heldCount = 0;
                }
                const uint32_t expected = stream.sequence.Expected();
                const DatagramOrder order = stream.sequence.Receive(datagram->sequence);
                if (order != DatagramOrder::Next) ++streamGaps_;
                const bool runCompleted = order == DatagramOrder::Restart &&
                                          !stream.lateRun.empty() &&
                                          stream.lateRunNext == datagram->sequence;
                if (order == DatagramOrder::Late) {
                    // Its stretch has already been cut out of the stream: counted, not pushed,
                    // but kept while it may be the start of a restarted count.
                    if (stream.sequence.LateRun() == 1) stream.lateRun.clear();
                    stream.lateRun.insert(stream.lateRun.end(), data, data + payload);
                    stream.lateRunNext = datagram->sequence + 1;
                    if (isVideo) {
                        statistics_.AddVideoBytes(payload);
                    } else {
                        statistics_.AddAudioBytes(payload);
                    }
                    any = true;
                    roundTotal += length;
                    if (roundTotal > stream.roundLimit) break;
                    continue;
                }
                if (order == DatagramOrder::AfterLoss || order == DatagramOrder::Restart) {
                    // Only the damaged stretch goes; the rest of the stream stays in step. A
                    // restarted count is no new stream (a new stream would come from a new
                    // sender): when its timestamps are another time line, the multiplexer's
                    // sync test finds that out.
                    if (isVideo) {
                        // The missing datagrams were most likely as long as this one.
                        pipeline.NoteVideoLoss(
                            order == DatagramOrder::AfterLoss
                                ? size_t{datagram->sequence - expected} * payload
                                : StreamPipeline::kUnknownLoss);
                    } else {
                        pipeline.NoteAudioLoss();
                    }
                }
                if (runCompleted) {
                    // The sender restarted its count: the run held back goes first, in order.
                    if (isVideo) {
                        pipeline.PushVideo(stream.lateRun.data(), stream.lateRun.size());
                    } else {
                        pipeline.PushAudio(stream.lateRun.data(), stream.lateRun.size());
                    }
                }
                stream.lateRun.clear();
            } else {
                net::IoResult result = stream.tcp.Receive(data, stream.tcpRead);
                if (result.status == net::IoStatus::Error ||
                    (result.status == net::IoStatus::Ok && result.bytes == 0)) {
                    (isVideo ? videoLost_ : audioLost_) = true;
                    break;
                }
                if (result.status != net::IoStatus::Ok) break;
                length = payload = result.bytes;
            }
            if (isVideo) {
                statistics_.AddVideoBytes(payload);
                pipeline.PushVideo(data, payload);
            } else {
                statistics_.AddAudioBytes(payload);
                pipeline.PushAudio(data, payload);
            }
            if (!any && !stream.started && timeline::Enabled()) {
                timeline::Mark(isVideo ? "first video bytes" : "first audio bytes");
            }
            any = true;
            stream.started = true;
            roundTotal += length;
            if (roundTotal > stream.roundLimit) break;
        }
        return any;
    };

    const bool videoOpen = videoSocket_.IsOpen();
    const bool audioOpen = audioSocket_.IsOpen();
    StreamWatch watch(videoOpen, audioOpen, services_.NowMs());
    ReconnectSchedule schedule;
    while (!stopRequested_) {
        bool idle = true;
        if (!videoOpen) {
            video.started = true;
        } else if (readStream(video, true)) {
            idle = false;
            watch.video.Delivered(services_.NowMs());
        }
        if (!audioOpen) {
            audio.started = true;
        } else if (readStream(audio, false)) {
            idle = false;
            watch.audio.Delivered(services_.NowMs());
        }
        if (schedule.Broken() && watch.AllDeliveredSinceOpen()) {
            schedule.Recovered();
            reconnecting_ = false;
            ++reconnections_;
            services_.DebugLine("stream back\n");
        }
        if (video.started && audio.started) {
            switch (ChooseHandOver(videoOpen, audioOpen, programStreamConnected_)) {
                case HandOver::Multiplex:
                    pipeline.MultiplexStep();
                    break;
                case HandOver::VideoElementary:
                    pipeline.DeliverVideoElementary();
                    break;
                case HandOver::AudioElementary:
                    pipeline.DeliverAudioElementary();
                    break;
                case HandOver::Nothing:
                    break;
            }
        }
        // Over UDP the announcing connection carries nothing, but its end (a receiver that
        // rebooted resets it) is the first sign of a break.
        for (StreamReader* stream : {&video, &audio}) {
            if (stream->udp.IsOpen() && AnnouncementEnded(stream->tcp)) {
                (stream == &video ? videoLost_ : audioLost_) = true;
            }
        }
        const StreamBreak cause = watch.Find(videoLost_, audioLost_, services_.NowMs());
        if (cause != StreamBreak::None) {
            if (!RecoverStreams(cause, schedule, pipeline)) break;
            for (StreamReader* stream : {&video, &audio}) {
                // The new streams are counted afresh; the old sender's late datagrams stay out.
                const auto sender = stream->senders.Sender();
                std::optional<EndedStream> ended;
                if (sender) ended = EndedStream{*sender, stream->sequence.Expected()};
                stream->senders = DatagramSenderFilter(receiverAddress_, ended);
                stream->sequence = SequenceTracker{};
                stream->lateRun.clear();
                stream->held.clear();
                stream->heldCount = 0;
            }
            watch.Reopened(services_.NowMs());
            continue;
        }
        if (idle) {
            // Sleeps until a socket has something (or the stop is due) instead of looking again
            // every millisecond; the rounds themselves stay as they were. A connection the
            // receiver has closed stays readable for ever and is left out.
            const net::Socket* waitOn[] = {
                video.udp.IsOpen() ? &video.udp : videoLost_ ? nullptr : &video.tcp,
                audio.udp.IsOpen() ? &audio.udp : audioLost_ ? nullptr : &audio.tcp,
                video.udp.IsOpen() && !videoLost_ ? &video.tcp : nullptr,
                audio.udp.IsOpen() && !audioLost_ ? &audio.tcp : nullptr};
            net::WaitAnyReadable(waitOn, kIdleWaitLimitMs);
        }
    }
    const auto ended = [](const StreamReader& stream) -> std::optional<EndedStream> {
        const auto sender = stream.senders.Sender();
        if (!sender) return std::nullopt;
        return EndedStream{*sender, stream.sequence.Expected()};
    };
    // A session that took nothing leaves the one before it as the last stream on the port.
    if (auto stream = ended(video); stream && video.udp.IsOpen()) {
        endedVideo = {videoUdpPort_, stream};
    }
    if (auto stream = ended(audio); stream && audio.udp.IsOpen()) {
        endedAudio = {audioUdpPort_, stream};
    }
    threadEnded_ = true;
}

bool StreamSession::RecoverStreams(StreamBreak cause, ReconnectSchedule& schedule,
                                   StreamPipeline& pipeline)
{
    if (!schedule.Broken()) {
        ++streamBreaks_;
        services_.DebugLine("stream broken (" + std::string(StreamBreakText(cause)) +
                            "), reconnecting\n");
    }
    schedule.Break(services_.NowMs());
    reconnecting_ = true;
    CloseSockets();
    // Nothing from before the break may join what comes after it: the pipeline starts again at
    // the next sequence header, as after any resynchronisation.
    pipeline.ResetPipeline();
    for (;;) {
        if (stopRequested_) return false;
        const uint32_t now = services_.NowMs();
        if (schedule.GaveUp(now)) {
            gaveUp_ = true;
            services_.DebugLine("receiver did not come back, stream ended\n");
            return false;
        }
        if (!schedule.AttemptDue(now)) {
            // Short steps, so that a stop is noticed at once.
            const uint32_t due = schedule.NextAttemptMs() - now;
            services_.Sleep(std::min<uint32_t>(due, kIdleWaitLimitMs));
            continue;
        }
        if (ReopenStreams()) {
            videoLost_ = false;
            audioLost_ = false;
            return true;
        }
        schedule.AttemptFailed(services_.NowMs());
    }
}

bool StreamSession::ReopenStreams()
{
    // A receiver that is not there at all is found out within the attempt's own bound, before
    // a control request would wait its longer time-outs.
    if (net::ProbeConnect({receiverAddress_}, streamPort_, kReconnectTimeoutMs) !=
        net::ProbeOutcome::Answered) {
        return false;
    }
    if (pidLookup_) {
        // A receiver that restarted may carry the service on other PIDs now. A lookup that
        // fails, or that would change which streams run, leaves the PIDs as they were.
        if (auto pids = pidLookup_();
            pids && (pids->video > 0) == (videoPid_ > 0) && (pids->audio > 0) == (audioPid_ > 0)) {
            if (pids->video != videoPid_ || pids->audio != audioPid_) {
                char line[80];
                std::snprintf(line, sizeof line, "new PIDs VPID:%ld, APID:%ld\n",
                              static_cast<long>(pids->video), static_cast<long>(pids->audio));
                services_.DebugLine(line);
            }
            videoPid_ = pids->video;
            audioPid_ = pids->audio;
        }
    }
    const std::string host = net::FormatIpv4({receiverAddress_});
    uint32_t resolved = 0;
    if (videoPid_ > 0) {
        videoSocket_ =
            OpenStreamConnection(host, streamPort_, videoUdpPort_, videoPid_, kVideoReceiveBuffer,
                                 videoUdpSocket_, resolved, services_, kReconnectTimeoutMs);
    }
    if (audioPid_ > 0 && (videoPid_ <= 0 || videoSocket_.IsOpen())) {
        audioSocket_ =
            OpenStreamConnection(host, streamPort_, audioUdpPort_, audioPid_, kAudioReceiveBuffer,
                                 audioUdpSocket_, resolved, services_, kReconnectTimeoutMs);
    }
    if ((videoPid_ > 0 && !videoSocket_.IsOpen()) || (audioPid_ > 0 && !audioSocket_.IsOpen())) {
        CloseSockets();
        return false;
    }
    for (net::Socket* socket : {&videoSocket_, &audioSocket_, &videoUdpSocket_, &audioUdpSocket_}) {
        if (socket->IsOpen()) socket->SetNonBlocking(true);
    }
    return true;
}

}  // namespace satlyx::capture
