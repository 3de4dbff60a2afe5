#pragma once
// The viewer's playback graph: built filter by filter, torn down in a fixed order, started,
// stopped and asked for its events. Every use checks that the graph is complete, so a build that
// failed half way never touches an interface it did not obtain.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/playback/media_framework.h"
#include "viewer/playback/video_placement.h"

namespace satlyx::viewer {

// What the build shows the user: the startup steps and its failure messages (error icon,
// caption " Vistrel", owned by the given window).
class PlaybackMessages {
   public:
    virtual ~PlaybackMessages() = default;
    virtual void ShowStartupStep(int textId) = 0;
    virtual void ShowError(WindowHandle owner, int textId) = 0;
    virtual void ShowErrorWithText(WindowHandle owner, int textId, const std::string& text) = 0;
    // One line of the build's log: which graph, each step and its result.
    virtual void Log(const std::string& line) = 0;
};

struct GraphBuildOptions {
    bool captureEnabled = true;
    bool alternativeAudioDecoder = false;
    bool udpStreaming = true;
    bool deinterlacerOn = true;
    std::string address;
    int32_t webPort = 80;
    // Minutes of the stream the capture filter keeps for pausing and going back; 0: off, and
    // the filter is not told at all.
    int32_t timeshiftMinutes = 0;
    VideoPlacement placement;
    WindowHandle mainWindow = 0;
};

// What of the build options fixes the graph's filters and the capture filter's settings at the
// build; the rest (placement, deinterlacing, address and port) is changed on a built graph.
struct GraphShape {
    bool captureEnabled = true;
    bool alternativeAudioDecoder = false;
    bool udpStreaming = true;
    int32_t timeshiftMinutes = 0;
    bool operator==(const GraphShape&) const = default;
};
GraphShape ShapeOf(const GraphBuildOptions& options);

// The video and audio packet identifiers of a transponder channel; 0 = none.
struct TransponderPids {
    uint32_t video = 0;
    uint32_t audio = 0;
};

// Both chosen: the channel plays without the receiver's switch, so the receiver's guide and
// sub-services belong to another service.
constexpr bool BothPidsSet(const TransponderPids& pids)
{
    return pids.video != 0 && pids.audio != 0;
}
// Either chosen: the capture filter is handed them whenever it starts, and the receiver's
// service texts are not this channel's.
constexpr bool AnyPidSet(const TransponderPids& pids)
{
    return pids.video != 0 || pids.audio != 0;
}

// The state the graph was last put in by this object.
enum class PlaybackState { Stopped, Paused, Running };

// How the last start of the graph went. Refused: the capture filter reached the receiver, which
// answered but named no stream it could serve or refused the stream connection, so starting
// again soon will not help; Failed: anything else (a receiver that did not answer).
enum class StartResult { Started, Failed, Refused };

inline constexpr unsigned kGraphEventMessage = 0x8001;  // WM_GRAPHEVENT
inline constexpr long kEventErrorAbort = 3;             // EC_ERRORABORT
inline constexpr long kSilentVolume = -10000;
inline constexpr int kStateChangeWaitMs = 5000;

// The capture filter's parameter codes the viewer uses.
namespace capture_code {
inline constexpr int kIPAddress = 1;
inline constexpr int kStopPlayback = 4;
inline constexpr int kSyncState = 12;
inline constexpr int kBitrates = 14;
inline constexpr int kSkipPreparation = 18;
inline constexpr int kForcedPids = 19;
inline constexpr int kUDPStreaming = 24;
inline constexpr int kWebPort = 25;
inline constexpr int kTimeshiftMinutes = 26;
inline constexpr int kTimeshiftPosition = 27;
inline constexpr int kTimeshiftSeek = 28;
inline constexpr int kTimeshiftLive = 29;
inline constexpr int kRecordStart = 30;
inline constexpr int kRecordStop = 31;
inline constexpr int kRecordState = 32;
}  // namespace capture_code

// The capture filter's start failures that come from a receiver that answered.
namespace capture_result {
inline constexpr long kReceiverRefused = static_cast<long>(0x800704C9);  // connection refused
inline constexpr long kUnsupportedStream = static_cast<long>(0x80040265);
}  // namespace capture_result

// Parameter 19: the audio identifier in the low 32 bits, the video identifier in the high ones.
int64_t ForcedPidsValue(const TransponderPids& pids);

class PlaybackGraph {
   public:
    PlaybackGraph(MediaFramework& framework, PlaybackMessages& messages)
        : framework_(framework), messages_(messages)
    {
    }
    ~PlaybackGraph() = default;
    PlaybackGraph(const PlaybackGraph&) = delete;
    PlaybackGraph& operator=(const PlaybackGraph&) = delete;

    // Builds the graph and leaves it stopped; false after the failure's message was shown, with
    // what was obtained so far still held.
    bool Build(WindowHandle messageOwner, const GraphBuildOptions& options);
    // Hides and detaches the video window, releases every held interface and filter in the
    // fixed order and shuts COM down. Safe after a partial build and when called twice.
    void Release();

    bool Complete() const { return complete_; }
    // True when the capture filter refused the web port with E_FAIL in the last build.
    bool WebPortUnsupported() const { return webPortUnsupported_; }
    // Whether the graph was built from the components Windows ships.
    bool SystemGraph() const { return systemGraph_; }

    StartResult Run();
    StartResult LastStart() const { return lastStart_; }
    void Pause();
    // Stop, then wait up to 5000 ms for the state change; results are not used.
    void StopAndWait();
    // Asked before a switch to another service stops the graph: whether a build for `wanted`
    // would have the same filters and the graph is healthy (complete, its last start went
    // through, running or paused). Then the switch keeps it and only starts it again: the capture
    // filter's start asks the receiver for the new service's PIDs anyway.
    bool CanKeepFor(const GraphBuildOptions& wanted) const;
    // After the switch's stop: drops what the old service's run still reported and starts the
    // kept graph. False when it could not (the stop did not finish, or the start failed for
    // another reason than the receiver's refusal): the graph is then to be rebuilt.
    bool RunKept();
    // Stopped after a build, a release, a stop or a failed run.
    PlaybackState State() const { return state_; }
    // The volume for the mute state (-10000 when muted); false without a complete graph.
    bool RestoreVolume(bool muted, int32_t volume);
    bool SetVolume(long volume);
    // The audio renderer's current volume; nullopt without a complete graph or an answer.
    std::optional<long> Volume();
    void PlaceVideo(const VideoPlacement& placement);
    // Owner, message drain, child style and the event notification for the main window.
    void AttachVideoWindow(WindowHandle mainWindow);
    bool SetCaptureParameter(int code, int64_t value);
    bool SetCaptureText(int code, const std::string& text);
    bool GetCaptureParameter(int code, int64_t& first, int64_t& second);
    // A text parameter (the address, the user name); nullopt without a graph or an answer.
    std::optional<std::string> GetCaptureText(int code);
    // The deinterlacer's private call with the new setting.
    void SetDeinterlacing(bool on);
    std::optional<GrabbedFrame> GrabFrame();
    // The renderer's current picture (a packed bitmap) in the system graph.
    std::optional<std::vector<uint8_t>> RendererImage();

    // Fetches and frees every queued event and calls `onErrorAbort` once when any of them was
    // EC_ERRORABORT. Not re-entered while `onErrorAbort` runs.
    void HandleGraphEvents(const std::function<void()>& onErrorAbort);
    // After the stream broke off: stop, ask, drop the events the broken run still queued, and on
    // "yes" start again (with the transponder identifiers when one is known). Returns the answer.
    bool RecoverAfterErrorAbort(const std::function<bool()>& askToResume,
                                const TransponderPids& pids);

   private:
    enum class AddOutcome { Added, NotRegistered, NotCreated, NotAdded };

    // The filters of the prescribed graph, or, without its demultiplexer, of the system graph.
    bool AddPrescribedFilters(WindowHandle owner, const GraphBuildOptions& options);
    bool AddSystemFilters(WindowHandle owner);
    AddOutcome CreateAndAddFilter(const struct FilterStep& step);
    // The interfaces and calls that differ between the two graphs.
    bool SetUpPrescribedFilters(WindowHandle owner, const GraphBuildOptions& options);
    bool SetUpSystemFilters(WindowHandle owner, const GraphBuildOptions& options);
    bool Obtained(GraphInterface which);
    bool Obtained(FilterRole role, FilterInterface which);
    bool QueryGraph(GraphInterface which, int message, WindowHandle owner);
    bool QueryFilter(FilterRole role, FilterInterface which, int message, WindowHandle owner);
    bool ConnectPinsByName(const struct ConnectionStep& step, WindowHandle owner);
    void SetCaptureParameters(const GraphBuildOptions& options);
    bool Fail(WindowHandle owner, int message);
    // The message with the last error's code and text.
    bool FailWithError(WindowHandle owner, int message);
    std::string ErrorDescription();
    // Logs the step with its result; returns the result.
    bool Logged(const std::string& step, bool succeeded);
    void DiscardQueuedEvents();

    bool HasFilter(FilterRole role) const { return filters_[static_cast<size_t>(role)]; }
    bool HasInterface(FilterInterface which) const
    {
        return filterInterfaces_[static_cast<size_t>(which)];
    }
    bool HasGraphInterface(GraphInterface which) const
    {
        return graphInterfaces_[static_cast<size_t>(which)];
    }

    MediaFramework& framework_;
    PlaybackMessages& messages_;
    bool comStarted_ = false;
    bool graph_ = false;
    std::array<bool, kFilterRoleCount> filters_{};
    std::array<bool, kGraphInterfaceCount> graphInterfaces_{};
    std::array<bool, kFilterInterfaceCount> filterInterfaces_{};
    bool complete_ = false;
    bool webPortUnsupported_ = false;
    bool systemGraph_ = false;
    bool handlingEvents_ = false;
    bool stopFinished_ = false;
    GraphShape builtShape_;
    PlaybackState state_ = PlaybackState::Stopped;
    StartResult lastStart_ = StartResult::Started;
};

}  // namespace satlyx::viewer
