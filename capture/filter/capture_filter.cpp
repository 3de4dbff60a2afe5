#include "capture/filter/capture_filter.h"

#include <cstdio>

#include "capture/filter/filter_parameters.h"
#include "common/time/timeline.h"

namespace satlyx::capture {
namespace {

uint32_t HighHalf(int64_t value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
}

// A packet identifier names a stream only within 1..0x1FFE (0x1FFF is the null packet); any
// other value, "-1" from the receiver or a forced one past 31 bits, is none.
int32_t UsablePid(int64_t pid)
{
    return pid >= 1 && pid <= 0x1FFE ? static_cast<int32_t>(pid) : 0;
}

}  // namespace

CaptureFilter::CaptureFilter(ReceiverAccess& receiver, StreamService& streaming,
                             PlatformServices& services, const CaptureFilterDefaults& defaults)
    : receiver_(receiver),
      streaming_(streaming),
      services_(services),
      host_(defaults.host.substr(0, kTextField - 1)),
      login_(defaults.login.substr(0, kTextField - 1)),
      password_(defaults.password.substr(0, kTextField - 1)),
      streamPort_(defaults.streamPort),
      webPort_(defaults.webPort),
      telnetPort_(defaults.telnetPort)
{
    streaming_.SetUdpMode(false);
    streaming_.SetAudioMarkerSeen(0);
    streaming_.SetAudioMarkerEvent(0);
}

CallResult CaptureFilter::SetParameter(int64_t code, int64_t value)
{
    const FilterParameters::Row* row = FilterParameters::Find(code);
    return row && row->set ? row->set(*this, value) : CallResult::Failed;
}

CallResult CaptureFilter::GetParameter(int64_t code, void* out1, void* out2)
{
    if (out1 == nullptr) {
        return CallResult::NullPointer;
    }
    const FilterParameters::Row* row = FilterParameters::Find(code);
    if (!row || !row->get) {
        return CallResult::Failed;
    }
    if (row->needsOut2 && out2 == nullptr) {
        return CallResult::NullPointer;
    }
    return row->get(*this, out1, out2);
}

// The picture fields change only when the request ran: a refused one leaves them as they were.
CallResult CaptureFilter::RefreshPictureInfo(const std::string& host)
{
    PictureInfo picture;
    CallResult result = receiver_.RequestStreamInfo(host, WebPort(), picture);
    if (result != CallResult::Busy) {
        SetPicture(picture);
    }
    return result;
}

CaptureFilter::ReceiverTexts CaptureFilter::Texts() const
{
    std::lock_guard guard(settingsLock_);
    return {host_, login_, password_};
}

std::string CaptureFilter::Host() const
{
    std::lock_guard guard(settingsLock_);
    return host_;
}

std::string CaptureFilter::Login() const
{
    std::lock_guard guard(settingsLock_);
    return login_;
}

std::string CaptureFilter::Password() const
{
    std::lock_guard guard(settingsLock_);
    return password_;
}

PictureInfo CaptureFilter::Picture() const
{
    std::lock_guard guard(settingsLock_);
    return picture_;
}

void CaptureFilter::SetPicture(const PictureInfo& picture)
{
    std::lock_guard guard(settingsLock_);
    picture_ = picture;
}

PinConnections CaptureFilter::PinsConnected() const
{
    std::lock_guard guard(settingsLock_);
    return pinsConnected_;
}

namespace {

// Marks a state change as running for its lifetime; Entered() is false when another one was
// already running.
class StateChange {
   public:
    explicit StateChange(std::atomic<bool>& flag) : flag_(flag), entered_(!flag.exchange(true)) {}
    ~StateChange()
    {
        if (entered_) flag_ = false;
    }
    StateChange(const StateChange&) = delete;
    StateChange& operator=(const StateChange&) = delete;

    bool Entered() const { return entered_; }

   private:
    std::atomic<bool>& flag_;
    bool entered_;
};

// Only one programme pin can be served: they all read the one output queue.
bool MoreThanOneProgrammePin(const PinConnections& pins)
{
    return int{pins.programStream} + int{pins.videoElementary} + int{pins.audioElementary} > 1;
}

}  // namespace

CallResult CaptureFilter::Pause(const PinConnections& pins, const BaseStep& basePause)
{
    StateChange change(changingState_);
    if (!change.Entered()) {
        return CallResult::WrongState;
    }
    bool started = false;
    if (state_ == FilterState::Stopped) {
        if (MoreThanOneProgrammePin(pins)) {
            services_.DebugLine("Only one of PS, V_ES and A_ES can be connected, ABORTED !\n");
            return CallResult::Unsupported;
        }
        CallResult step = StartStep(pins);
        if (step != CallResult::Ok) {
            const bool told = step == CallResult::Unsupported || step == CallResult::Refused;
            return told ? step : CallResult::Failed;
        }
        started = true;
    }
    CallResult result = basePause();
    if (result == CallResult::Ok) {
        state_ = FilterState::Paused;
    } else if (started) {
        // The framework could not start the pins: take back what the start step started, so
        // that no worker is left over a freed queue. The forced PIDs stay for the next attempt.
        ResumeReceiver(Texts(), skipPreparation_ == 0);
    }
    return result;
}

CallResult CaptureFilter::Run(const BaseStep& baseRun)
{
    StateChange change(changingState_);
    if (!change.Entered()) {
        return CallResult::WrongState;
    }
    CallResult result = baseRun();
    if (result == CallResult::Ok) {
        state_ = FilterState::Running;
    }
    return result;
}

CallResult CaptureFilter::Stop(const BaseStep& baseStop)
{
    StateChange change(changingState_);
    if (!change.Entered()) {
        return CallResult::WrongState;
    }
    // Read once: a message handler may change it while the stop waits for the receiver.
    const bool withTelnet = skipPreparation_ == 0;
    CallResult kept = baseStop();
    state_ = FilterState::Stopped;
    CallResult stepped = StopStep(withTelnet);
    // The first failure is the one reported.
    return kept != CallResult::Ok ? kept : stepped;
}

CallResult CaptureFilter::StartStep(const PinConnections& pins)
{
    timeline::Mark("start step");
    streaming_.SetAudioMarkerSeen(0);
    restorePlayback_ = 1;
    {
        std::lock_guard guard(settingsLock_);
        pinsConnected_ = pins;
    }
    streaming_.SetProgramStreamConnected(pins.programStream);
    // The step's own copies: a message handler may change the parameters while a request waits.
    const ReceiverTexts texts = Texts();
    const std::string& host = texts.host;

    StreamPids pids;
    const auto forced = static_cast<int64_t>(forcedPids_.load());
    const int32_t forcedVideo = UsablePid(HighHalf(forced));
    const int32_t forcedAudio = UsablePid(static_cast<uint32_t>(forced));
    if (forcedVideo != 0 && forcedAudio != 0) {
        pids.video = forcedVideo;
        pids.audio = forcedAudio;
    } else if (receiver_.RequestPids(host, WebPort(), pids) != CallResult::Ok) {
        return CallResult::Failed;
    }
    timeline::Mark("pids known");
    pids.video = UsablePid(pids.video);
    pids.audio = UsablePid(pids.audio);
    // The receiver answered and named no stream (an "error" for the PIDs): asking again at once
    // will not change its mind, and its host should know. A reply too late to be read is no
    // answer.
    const bool receiverNamedNone = pids.answered && pids.video == 0 && pids.audio == 0;
    if (!pins.programStream) {
        if (!pins.videoElementary) pids.video = 0;
        if (!pins.audioElementary) pids.audio = 0;
    }
    if (pids.video == 0 && pids.audio == 0) {
        services_.DebugLine("No valid pid(s), ABORTED !\n");
        restorePlayback_ = 0;
        return receiverNamedNone ? CallResult::Refused : CallResult::Failed;
    }
    // A program stream needs both streams: with one the pin would get an elementary stream.
    if (pins.programStream && (pids.video == 0 || pids.audio == 0)) {
        services_.DebugLine("PS needs a video and an audio pid, ABORTED !\n");
        restorePlayback_ = 0;
        return CallResult::Unsupported;
    }
    PlaybackAction silence =
        stopPlayback_ != 0 ? PlaybackAction::StopPlayback : PlaybackAction::StopSectionsDaemon;
    if (receiver_.RequestPlaybackControl(host, WebPort(), silence) != CallResult::Ok) {
        return CallResult::Failed;
    }
    timeline::Mark("receiver silenced");
    if (skipPreparation_ == 0 &&
        receiver_.RunTelnetSession(kPrepareCommand, texts.login, texts.password, host,
                                   TelnetPort()) != CallResult::Ok) {
        return CallResult::Failed;
    }
    char line[64];
    std::snprintf(line, sizeof line, "VPID:%ld, APID:%ld\n", static_cast<long>(pids.video),
                  static_cast<long>(pids.audio));
    services_.DebugLine(line);
    streaming_.SetPidLookup(
        ReconnectPidLookup(pins, host, forcedVideo != 0 && forcedAudio != 0));
    // The control API has answered by now: a stream that cannot be opened is refused.
    return streaming_.StartStreaming(pids.video, pids.audio, host, StreamPort()) == CallResult::Ok
               ? CallResult::Ok
               : CallResult::Refused;
}

CallResult CaptureFilter::StopStep(bool withTelnet)
{
    CallResult result = ResumeReceiver(Texts(), withTelnet);
    forcedPids_ = 0;
    return result;
}

// Ends the stream and gives the receiver back its playback and daemons. The texts are the
// step's own copies: a message handler may change the parameters while a request waits.
CallResult CaptureFilter::ResumeReceiver(const ReceiverTexts& texts, bool withTelnet)
{
    streaming_.StopStreaming();
    if (restorePlayback_ != 0) {
        receiver_.RequestPlaybackControl(texts.host, WebPort(), PlaybackAction::StartPlayback);
    }
    CallResult result = CallResult::Ok;
    if (withTelnet) {
        result = receiver_.RunTelnetSession(kResumeCommand, texts.login, texts.password, texts.host,
                                            TelnetPort());
    }
    streaming_.SetAudioMarkerSeen(0);
    return result;
}

// A receiver that restarted after an update may carry the same service on other PIDs: the
// stream thread asks again before it opens a broken stream anew.
StreamService::PidLookup CaptureFilter::ReconnectPidLookup(const PinConnections& pins,
                                                           const std::string& host, bool forced)
{
    // PIDs the caller chose itself (a channel the receiver was not switched to) stay.
    if (forced) return {};
    return [this, pins, host]() -> std::optional<StreamService::Pids> {
        StreamPids pids;
        if (receiver_.RequestPids(host, WebPort(), pids) != CallResult::Ok) return std::nullopt;
        pids.video = UsablePid(pids.video);
        pids.audio = UsablePid(pids.audio);
        if (!pins.programStream) {
            if (!pins.videoElementary) pids.video = 0;
            if (!pins.audioElementary) pids.audio = 0;
        }
        return StreamService::Pids{pids.video, pids.audio};
    };
}

}  // namespace satlyx::capture
