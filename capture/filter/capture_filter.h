#pragma once
// The capture filter's own logic, apart from the media framework: its fields and defaults, the
// parameter interface, and the start and stop steps that prepare and restore the receiver around
// streaming. The framework shell forwards ISATLYXCapture and its Pause/Run/Stop here unchanged;
// the command-line capture tool drives it the same way.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "capture/filter/filter_parameter.h"
#include "capture/receiver/call_result.h"
#include "capture/receiver/platform_services.h"
#include "capture/receiver/receiver_access.h"
#include "capture/stream/stream_service.h"

namespace satlyx::capture {

enum class FilterState { Stopped = 0, Paused = 1, Running = 2 };

// Which programme outputs have a consumer when the filter starts.
struct PinConnections {
    bool programStream = false;    // "PS"
    bool videoElementary = false;  // "V_ES"
    bool audioElementary = false;  // "A_ES"
};

// Defaults of the receiver settings. The telnet login and password are settings like the host:
// they are what the receiver's firmware ships with, and a user changes them through the
// parameters or the persisted settings.
struct CaptureFilterDefaults {
    std::string host = "192.168.1.20";
    std::string login = "root";
    std::string password = "plim7";
    int32_t streamPort = 31338;
    int32_t webPort = 80;
    int32_t telnetPort = 23;
};

class TimeshiftSession;

class CaptureFilter {
   public:
    static constexpr size_t kTextField = 264;
    static constexpr size_t kDetailsField = 1024;

    using BaseStep = std::function<CallResult()>;

    CaptureFilter(ReceiverAccess& receiver, StreamService& streaming, PlatformServices& services,
                  const CaptureFilterDefaults& defaults = {});

    // ISATLYXCapture. Text values are pointers to zero-terminated texts passed in value; outputs
    // point to 64-bit integers or to text buffers of the documented size. Safe from any thread
    // beside the state changes; a receiver request asked for while another one runs (from a
    // message handler inside it, or too long on another thread) is refused with Busy.
    CallResult SetParameter(int64_t code, int64_t value);
    CallResult GetParameter(int64_t code, void* out1, void* out2);
    // What the timeshift and recording codes act on; without it they fail.
    void SetTimeshift(TimeshiftSession* timeshift) { timeshift_ = timeshift; }

    // Stopped -> Paused: the start step, then basePause (the framework activating the pins); when
    // basePause fails, what the start step started is taken back. From any other state only
    // basePause. A pin combination the start step cannot serve is refused (Unsupported).
    // The steps wait for the receiver while dispatching the caller's window messages: a state
    // change asked for from inside one (a message handler) is refused with WrongState instead of
    // running half-way inside the other.
    CallResult Pause(const PinConnections& pins, const BaseStep& basePause);
    CallResult Run(const BaseStep& baseRun);
    // baseStop (the framework stopping the pins' workers) first, then the stop step. Reports
    // the first failure: the framework's, else the telnet session's.
    CallResult Stop(const BaseStep& baseStop);

    FilterState State() const { return state_; }
    PinConnections PinsConnected() const;

    // Fields the output pins and the persisted settings read, on any thread: the texts are
    // copies taken under the settings lock.
    std::string Host() const;
    std::string Login() const;
    std::string Password() const;
    int32_t StopPlaybackFlag() const { return stopPlayback_; }
    int32_t SkipPreparationFlag() const { return skipPreparation_; }
    int32_t PictureWidth() const { return Picture().width; }
    int32_t PictureHeight() const { return Picture().height; }
    int32_t Aspect4by3() const { return Picture().aspect4by3; }
    int32_t RestorePlayback() const { return restorePlayback_; }
    uint16_t WebPort() const { return static_cast<uint16_t>(webPort_.load()); }

   private:
    // The parameter table's rows work on the fields below.
    friend struct FilterParameters;

    // The receiver texts one step or request works with, copied together.
    struct ReceiverTexts {
        std::string host;
        std::string login;
        std::string password;
    };

    CallResult StartStep(const PinConnections& pins);
    // What the stream thread asks before it opens a broken stream again: the receiver's PIDs as
    // the start step would take them. None when the start used forced PIDs.
    StreamService::PidLookup ReconnectPidLookup(const PinConnections& pins,
                                                const std::string& host, bool forced);
    CallResult StopStep(bool withTelnet);
    CallResult ResumeReceiver(const ReceiverTexts& texts, bool withTelnet);
    CallResult RefreshPictureInfo(const std::string& host);
    ReceiverTexts Texts() const;
    PictureInfo Picture() const;
    void SetPicture(const PictureInfo& picture);
    uint16_t TelnetPort() const { return static_cast<uint16_t>(telnetPort_); }
    uint16_t StreamPort() const { return static_cast<uint16_t>(streamPort_); }

    ReceiverAccess& receiver_;
    StreamService& streaming_;
    TimeshiftSession* timeshift_ = nullptr;
    PlatformServices& services_;
    // Read by the parameter interface on any thread.
    std::atomic<FilterState> state_{FilterState::Stopped};
    std::atomic<bool> changingState_{false};

    // Guards the texts, the picture and the pin connections; held only to copy them, never
    // across a receiver request.
    mutable std::mutex settingsLock_;
    PinConnections pinsConnected_;
    std::string host_;
    std::string login_;
    std::string password_;
    PictureInfo picture_;

    const int32_t streamPort_;
    std::atomic<int32_t> webPort_;
    const int32_t telnetPort_;
    std::atomic<int32_t> stopPlayback_{1};
    std::atomic<int32_t> restorePlayback_{1};
    // Video PID in the upper half, audio PID in the lower: set and read as one value, so that
    // no reader sees one half of a change.
    std::atomic<uint64_t> forcedPids_{0};
    std::atomic<int32_t> skipPreparation_{0};
};

}  // namespace satlyx::capture
