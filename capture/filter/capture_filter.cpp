#include "capture/filter/capture_filter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace satlyx::capture {
namespace {

using P = FilterParameter;

// The caller's 64-bit integers and text buffers are plain memory of unknown alignment.
void WriteInt64(void* out, int64_t value)
{
    std::memcpy(out, &value, sizeof value);
}

int64_t ReadInt64(const void* in)
{
    int64_t value = 0;
    std::memcpy(&value, in, sizeof value);
    return value;
}

void WriteText(void* out, size_t size, std::string_view text)
{
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    static_cast<char*>(out)[length] = '\0';
}

// A caller's zero-terminated text, read no further than limit characters.
std::string ReadText(const void* in, size_t limit)
{
    const auto* text = static_cast<const char*>(in);
    size_t length = 0;
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return std::string(text, length);
}

const void* PointerOf(int64_t value)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}

int32_t LowHalf(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint64_t>(value));
}
uint32_t HighHalf(int64_t value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
}

// The parameter code when its upper half is 0 and it lies in 1..last, else 0.
int32_t ValidCode(int64_t code, int32_t last)
{
    if (code < 1 || code > last) {
        return 0;
    }
    return static_cast<int32_t>(code);
}

// A packet identifier names a stream only within 1..0x1FFE (0x1FFF is the null packet); any
// other value, "-1" from the receiver or a forced one past 31 bits, is none.
int32_t UsablePid(int64_t pid)
{
    return pid >= 1 && pid <= 0x1FFE ? static_cast<int32_t>(pid) : 0;
}

constexpr int32_t kLastSetCode = 25;
constexpr int32_t kLastGetCode = 24;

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
    auto parameter = static_cast<P>(ValidCode(code, kLastSetCode));
    switch (parameter) {
        case P::IPAddress:
        case P::Login:
        case P::Password: {
            if (value == 0) {
                return CallResult::NullPointer;
            }
            std::string text = ReadText(PointerOf(value), kTextField - 1);
            std::string& field =
                parameter == P::IPAddress ? host_ : parameter == P::Login ? login_ : password_;
            std::lock_guard guard(settingsLock_);
            field = std::move(text);
            return CallResult::Ok;
        }
        case P::StopPlayback:
            stopPlayback_ = LowHalf(value);
            return CallResult::Ok;
        case P::ZapTo: {
            const std::string host = Host();
            CallResult zapped = receiver_.RequestZap(host, WebPort(), LowHalf(value));
            if (zapped == CallResult::Busy) {
                return zapped;
            }
            SetPicture(PictureInfo{});
            if (zapped != CallResult::Ok) {
                return zapped;
            }
            return RefreshPictureInfo(host);
        }
        case P::SkipPreparation:
            skipPreparation_ = LowHalf(value);
            return CallResult::Ok;
        case P::ForcedPids:
            forcedPids_ = static_cast<uint64_t>(value);
            return CallResult::Ok;
        case P::RestartDaemons: {
            const ReceiverTexts texts = Texts();
            if (receiver_.ProbePort(texts.host, TelnetPort()) != 0) {
                return CallResult::Failed;
            }
            return receiver_.RunTelnetSession(kRestartDaemonsCommand, texts.login, texts.password,
                                              texts.host, TelnetPort());
        }
        case P::AudioMarker:
            streaming_.SetAudioMarkerSeen(LowHalf(value));
            return CallResult::Ok;
        case P::AudioMarkerEvent:
            streaming_.SetAudioMarkerEvent(static_cast<uint32_t>(LowHalf(value)));
            return CallResult::Ok;
        case P::ReceiverMode:
            return receiver_.RequestModeSwitch(Host(), WebPort(), LowHalf(value) != 0);
        case P::UDPStreaming:
            streaming_.SetUdpMode(LowHalf(value) != 0);
            return CallResult::Ok;
        case P::WebPort:
            if (value == 0) {
                return CallResult::NullPointer;
            }
            webPort_ = LowHalf(value);
            return CallResult::Ok;
        default:
            return CallResult::Failed;
    }
}

CallResult CaptureFilter::GetParameter(int64_t code, void* out1, void* out2)
{
    if (out1 == nullptr) {
        return CallResult::NullPointer;
    }
    auto parameter = static_cast<P>(ValidCode(code, kLastGetCode));
    auto needsOut2 = [&] {
        switch (parameter) {
            case P::ChannelListEntry:
            case P::CurrentEvent:
            case P::Bitrates:
            case P::PictureSize:
            case P::EventDetails:
            case P::ForcedPids:
                return true;
            default:
                return false;
        }
    };
    if (needsOut2() && out2 == nullptr) {
        return CallResult::NullPointer;
    }
    const bool running = state_ == FilterState::Running;
    switch (parameter) {
        case P::IPAddress:
            WriteText(out1, kTextField, Host());
            return CallResult::Ok;
        case P::Login:
            WriteText(out1, kTextField, Login());
            return CallResult::Ok;
        case P::Password:
            WriteText(out1, kTextField, Password());
            return CallResult::Ok;
        case P::StopPlayback:
            WriteInt64(out1, stopPlayback_);
            return CallResult::Ok;
        case P::TelnetReachable: {
            int probe = receiver_.ProbePort(Host(), TelnetPort());
            WriteInt64(out1, probe == 0 ? 1 : 0);
            return probe == 0 ? CallResult::Ok : CallResult::HelperFailed;
        }
        case P::ChannelListEntry: {
            WriteText(out1, kTextField, "");
            int64_t index = ReadInt64(out2);
            if (index < 0) {
                CallResult loaded = receiver_.RequestChannelList(Host(), WebPort());
                if (loaded != CallResult::Busy) {
                    WriteInt64(out2, receiver_.LastChannelIndex());
                }
                return loaded;
            }
            std::string name;
            uint64_t number = 0;
            if (!receiver_.ChannelEntry(index, name, number)) {
                WriteInt64(out2, -1);
                return CallResult::Failed;
            }
            WriteText(out1, kTextField, name);
            WriteInt64(out2, static_cast<int64_t>(number));
            return CallResult::Ok;
        }
        case P::CurrentChannel: {
            int32_t channel = 0;
            CallResult result = receiver_.RequestCurrentChannel(Host(), WebPort(), channel);
            if (result == CallResult::Busy) {
                return result;
            }
            // Only the lower half is the answer; the caller's upper half stays as it was.
            auto previous = static_cast<uint64_t>(ReadInt64(out1));
            WriteInt64(out1, static_cast<int64_t>((previous & 0xFFFFFFFF00000000ull) |
                                                  static_cast<uint32_t>(channel)));
            return result;
        }
        case P::CurrentEvent: {
            auto channel = static_cast<uint32_t>(LowHalf(ReadInt64(out1)));
            std::string line;
            CallResult result = receiver_.RequestCurrentEvent(Host(), WebPort(), channel, line);
            if (result == CallResult::Busy) {
                return result;
            }
            WriteText(out2, kTextField, line);
            return result;
        }
        case P::SyncState: {
            auto status = streaming_.Status();
            if (!status) {
                WriteInt64(out1, 0);
                return CallResult::Ok;
            }
            if (out2 != nullptr) {
                int64_t word = 0;
                if (status->waitingForSync) {
                    word = status->videoSeen ? 0x01 : 0x81;
                    if (!status->audioSeen) {
                        word |= 0x40;
                    }
                }
                WriteInt64(out2, word);
            }
            int64_t resyncs = static_cast<int64_t>(status->resyncCount) - 1;
            WriteInt64(out1, running && resyncs > 0 ? resyncs : 0);
            return CallResult::Ok;
        }
        case P::AspectRatio: {
            CallResult refreshed = RefreshPictureInfo(Host());
            if (refreshed == CallResult::Busy) {
                return refreshed;
            }
            WriteInt64(out1, refreshed == CallResult::Ok ? Aspect4by3() : -1);
            return CallResult::Ok;
        }
        case P::Bitrates:
            if (streaming_.Status() && running) {
                if (auto rates = streaming_.QueryBitrates()) {
                    WriteInt64(out1, rates->audioBitsPerSecond);
                    WriteInt64(out2, rates->videoBitsPerSecond);
                }
            } else {
                WriteInt64(out1, 0);
                WriteInt64(out2, 0);
            }
            return CallResult::Ok;
        case P::PictureSize: {
            CallResult refreshed = RefreshPictureInfo(Host());
            if (refreshed == CallResult::Busy) {
                return refreshed;
            }
            const PictureInfo picture = Picture();
            bool ok = refreshed == CallResult::Ok;
            WriteInt64(out1, ok ? picture.width : 0);
            WriteInt64(out2, ok ? picture.height : 0);
            return CallResult::Ok;
        }
        case P::AudioSampleRate: {
            auto status = streaming_.Status();
            WriteInt64(out1, status && running ? status->audioSampleRate : 0);
            return CallResult::Ok;
        }
        case P::EventDetails: {
            std::string eventId = ReadText(out1, kDetailsField);
            std::string details;
            CallResult result = receiver_.RequestEventDetails(Host(), WebPort(), eventId, details);
            if (result == CallResult::Busy) {
                return result;
            }
            WriteText(out2, kDetailsField, details);
            return result;
        }
        case P::SkipPreparation:
            WriteInt64(out1, skipPreparation_);
            return CallResult::Ok;
        case P::ForcedPids: {
            const uint64_t pids = forcedPids_;
            WriteInt64(out1, static_cast<int64_t>(pids & 0xFFFFFFFFu));
            WriteInt64(out2, static_cast<int64_t>(pids >> 32));
            return CallResult::Ok;
        }
        case P::AudioMarker:
            WriteInt64(out1, streaming_.AudioMarkerSeen());
            return CallResult::Ok;
        case P::ReceiverMode: {
            ReceiverMode mode = ReceiverMode::Unknown;
            CallResult result = receiver_.RequestModeStatus(Host(), WebPort(), mode);
            if (result == CallResult::Busy) {
                return result;
            }
            WriteInt64(out1, static_cast<int64_t>(mode));
            return result;
        }
        case P::UDPStreaming:
            WriteInt64(out1, streaming_.UdpMode() ? 1 : 0);
            return CallResult::Ok;
        default:
            return CallResult::Failed;
    }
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
            return step == CallResult::Unsupported ? step : CallResult::Failed;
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
    pids.video = UsablePid(pids.video);
    pids.audio = UsablePid(pids.audio);
    if (!pins.programStream) {
        if (!pins.videoElementary) pids.video = 0;
        if (!pins.audioElementary) pids.audio = 0;
    }
    if (pids.video == 0 && pids.audio == 0) {
        services_.DebugLine("No valid pid(s), ABORTED !\n");
        restorePlayback_ = 0;
        return CallResult::Failed;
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
    return streaming_.StartStreaming(pids.video, pids.audio, host, StreamPort()) == CallResult::Ok
               ? CallResult::Ok
               : CallResult::Failed;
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
