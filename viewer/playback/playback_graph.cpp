/*
 * Builds, runs and tears down the playback graph through MediaFramework, recording in flags what
 * it has obtained so that Release can undo even a half-finished Build. Build adds filters, queries
 * interfaces, configures the filters and then connects pins, switching to the system components
 * when the prescribed demultiplexer is not registered. A failing step shows its message and
 * returns false without releasing anything. complete_ is set once all pins are connected, and the
 * later operations do nothing to the framework without it. For a service switch the order is
 * CanKeepFor, StopAndWait, RunKept, which share state_, lastStart_ and stopFinished_.
 */
#include "viewer/playback/playback_graph.h"

#include <cstdio>

#include "viewer/playback/graph_plan.h"
#include "viewer/playback/pin_lookup.h"

namespace satlyx::viewer {

namespace {

// Build shows these as 502, 503, 505, 504, 506, since interfaces are queried before pins are
// connected.
constexpr int kStepInitialise = 502;
constexpr int kStepAddFilters = 503;
constexpr int kStepConnect = 504;
constexpr int kStepInterfaces = 505;
constexpr int kStepSettings = 506;

constexpr int kMessageCoInitialize = 1000;
constexpr int kMessageFilterGraph = 1001;
constexpr int kMessageVideoWindow = 1002;
constexpr int kMessageMediaControl = 1003;
constexpr int kMessageMediaEventEx = 1005;
constexpr int kMessageMediaEvent = 1006;
constexpr int kMessageCaptureInterface = 1008;
constexpr int kMessageDemultiplexerCommands = 1011;
constexpr int kMessageBasicAudio = 1021;
constexpr int kMessageDeinterlacerInterface = 1023;
constexpr int kMessageOutputPinMissing = 1031;
constexpr int kMessageInputPinMissing = 1032;
constexpr int kMessageGrabberInterface = 1036;
// The same number as messageNotCreated in the demultiplexer row of kPrescribed, so the user sees
// one message whichever path finds it missing.
constexpr int kMessageNoDemultiplexer = 1010;

constexpr int32_t kDemultiplexerCommand[4] = {17, 48000, 0, 0};
constexpr int32_t kDeinterlaceCommand = 2;

}  // namespace

// Takes in the options that CanKeepFor compares. Address, web port, deinterlacing and placement
// are left out, so a difference in those alone does not rule out keeping the graph.
GraphShape ShapeOf(const GraphBuildOptions& options)
{
    return {options.captureEnabled, options.alternativeAudioDecoder, options.udpStreaming,
            options.timeshiftMinutes};
}

// The video PID goes into the upper 32 bits and the audio PID into the lower: video 0x100 with
// audio 0x101 gives 0x0000010000000101. The widening cast has to come before the shift, because
// shifting a 32-bit value by 32 is undefined.
int64_t ForcedPidsValue(const TransponderPids& pids)
{
    return static_cast<int64_t>((static_cast<uint64_t>(pids.video) << 32) | pids.audio);
}

// The constant false lets callers report and leave in one expression, as in "return Fail(...)" or
// after "||".
bool PlaybackGraph::Fail(WindowHandle owner, int message)
{
    messages_.ShowError(owner, message);
    return false;
}

// Reads LastError at the time of the call, so call it before another framework call can fail and
// replace the code.
bool PlaybackGraph::FailWithError(WindowHandle owner, int message)
{
    messages_.ShowErrorWithText(owner, message, ErrorDescription());
    return false;
}

// Gives "Fehlercode 0x80004005: " plus the text, or just the number when the framework has no
// text. The mask keeps the number at eight digits where long has 64 bits, so ten characters and
// the terminator fit the buffer.
std::string PlaybackGraph::ErrorDescription()
{
    const long code = framework_.LastError();
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code) & 0xFFFFFFFFul);
    std::string text = framework_.ErrorText(code);
    return text.empty() ? std::string("Fehlercode ") + number
                        : std::string("Fehlercode ") + number + ": " + text;
}

// Passes the outcome through, so a framework call can be logged inside a condition. The error is
// looked up only on failure, right after the call that caused it.
bool PlaybackGraph::Logged(const std::string& step, bool succeeded)
{
    messages_.Log(step + (succeeded ? ": ok" : ": " + ErrorDescription()));
    return succeeded;
}

// NotRegistered is kept apart from NotCreated because callers answer it with the fallback graph or
// a different message.
PlaybackGraph::AddOutcome PlaybackGraph::CreateAndAddFilter(const FilterStep& step)
{
    const std::string name(FilterRoleName(step.role));
    const CreateResult created = framework_.CreateFilter(step.role, step.classId);
    Logged("CreateFilter " + name + " " + std::string(step.classId),
           created == CreateResult::Created);
    if (created == CreateResult::NotRegistered) return AddOutcome::NotRegistered;
    if (created != CreateResult::Created) return AddOutcome::NotCreated;
    // Marked as soon as the filter exists, before it is added, so Release also lets go of a filter
    // that the graph did not accept.
    filters_[static_cast<size_t>(step.role)] = true;
    if (!Logged("AddFilter " + name, framework_.AddFilter(step.role))) return AddOutcome::NotAdded;
    return AddOutcome::Added;
}

// The flag is set only on success; Release goes by it when deciding which interfaces to give back.
bool PlaybackGraph::Obtained(GraphInterface which)
{
    if (!framework_.QueryGraphInterface(which)) return false;
    graphInterfaces_[static_cast<size_t>(which)] = true;
    return true;
}

bool PlaybackGraph::Obtained(FilterRole role, FilterInterface which)
{
    const bool found = framework_.QueryFilterInterface(role, which);
    Logged("QueryInterface " + std::string(FilterRoleName(role)) + " " +
               std::string(FilterInterfaceName(which)),
           found);
    if (found) filterInterfaces_[static_cast<size_t>(which)] = true;
    return found;
}

// The short circuit means the message appears only when the query fails.
bool PlaybackGraph::QueryGraph(GraphInterface which, int message, WindowHandle owner)
{
    return Obtained(which) || Fail(owner, message);
}

bool PlaybackGraph::QueryFilter(FilterRole role, FilterInterface which, int message,
                                WindowHandle owner)
{
    return Obtained(role, which) || Fail(owner, message);
}

// Each step lists the pins of both filters afresh, because ConnectPins takes indexes into the last
// listings and lets go of the pins afterwards. Listings from an earlier step must not be reused.
bool PlaybackGraph::ConnectPinsByName(const ConnectionStep& step, WindowHandle owner)
{
    const std::vector<PinDescription> outputs = framework_.ListPins(step.source);
    auto output = FindPinByName(outputs, PinDirection::Output, step.outputPin);
    if (!output) {
        messages_.Log("output pin missing: " + std::string(step.outputPin));
        messages_.ShowErrorWithText(owner, kMessageOutputPinMissing, std::string(step.outputPin));
        return false;
    }
    const std::vector<PinDescription> inputs = framework_.ListPins(step.sink);
    auto input = FindPinByName(inputs, PinDirection::Input, step.inputPin);
    if (!input) {
        messages_.Log("input pin missing: " + std::string(step.inputPin));
        messages_.ShowErrorWithText(owner, kMessageInputPinMissing, std::string(step.inputPin));
        return false;
    }
    // Logs the names of the pins found, not those in the step, which are empty where the first pin
    // of a direction is taken.
    const std::string what = "Connect " + std::string(FilterRoleName(step.source)) + "." +
                             outputs[*output].name + " -> " +
                             std::string(FilterRoleName(step.sink)) + "." + inputs[*input].name;
    if (!Logged(what, framework_.ConnectPins(step.source, *output, step.sink, *input))) {
        // The system graph adds the error's text to the step's message; the prescribed graph shows
        // the message alone.
        return systemGraph_ ? FailWithError(owner, step.message) : Fail(owner, step.message);
    }
    return true;
}

// Calls the framework directly because the public SetCaptureParameter refuses while complete_ is
// false, as it still is during Build. The CaptureControl interface must have been obtained before.
void PlaybackGraph::SetCaptureParameters(const GraphBuildOptions& options)
{
    // Only the web port's answer matters: E_FAIL there means a filter without the parameter.
    framework_.SetCaptureParameter(capture_code::kSkipPreparation, 1);
    framework_.SetCaptureParameter(capture_code::kStopPlayback, 0);
    framework_.SetCaptureParameter(capture_code::kUDPStreaming, options.udpStreaming ? 1 : 0);
    framework_.SetCaptureText(capture_code::kIPAddress, options.address);
    webPortUnsupported_ = framework_.SetCaptureParameter(capture_code::kWebPort, options.webPort) ==
                          ParameterResult::Failed;
    // With zero minutes the parameter is not sent at all, so the filter keeps its own setting.
    if (options.timeshiftMinutes > 0) {
        framework_.SetCaptureParameter(capture_code::kTimeshiftMinutes, options.timeshiftMinutes);
    }
}

// Resets only the outcome flags and frees nothing, so whatever an earlier build holds must be
// given back with Release first. After a false return, the partial graph likewise stays held until
// Release.
bool PlaybackGraph::Build(WindowHandle owner, const GraphBuildOptions& options)
{
    complete_ = false;
    systemGraph_ = false;
    webPortUnsupported_ = false;
    builtShape_ = ShapeOf(options);

    messages_.ShowStartupStep(kStepInitialise);
    // AlreadyStarted counts as success, and Release then calls UninitializeCom for it just as for
    // Started.
    if (framework_.InitializeCom() == ComStart::Failed) return Fail(owner, kMessageCoInitialize);
    comStarted_ = true;
    if (!framework_.CreateGraph()) return Fail(owner, kMessageFilterGraph);
    graph_ = true;

    messages_.ShowStartupStep(kStepAddFilters);
    messages_.Log("graph: outside filters");
    // May set systemGraph_, which selects the setup and the connections further down, so it has to
    // run before both.
    if (!AddPrescribedFilters(owner, options)) return false;

    messages_.ShowStartupStep(kStepInterfaces);
    if (!QueryGraph(GraphInterface::VideoWindow, kMessageVideoWindow, owner) ||
        !QueryGraph(GraphInterface::MediaControl, kMessageMediaControl, owner) ||
        !QueryGraph(GraphInterface::MediaEventEx, kMessageMediaEventEx, owner) ||
        !QueryGraph(GraphInterface::MediaEvent, kMessageMediaEvent, owner) ||
        !QueryFilter(FilterRole::Capture, FilterInterface::CaptureControl,
                     kMessageCaptureInterface, owner)) {
        return false;
    }
    SetCaptureParameters(options);
    // Setup must precede connecting: on the system graph it creates the "Video" and "Audio" pins
    // that the connection steps look up by name.
    const bool filtersReady = systemGraph_ ? SetUpSystemFilters(owner, options)
                                           : SetUpPrescribedFilters(owner, options);
    if (!filtersReady ||
        !QueryFilter(FilterRole::AudioRenderer, FilterInterface::BasicAudio, kMessageBasicAudio,
                     owner)) {
        return false;
    }

    messages_.ShowStartupStep(kStepConnect);
    const auto connections =
        systemGraph_ ? SystemConnections() : PrescribedConnections(options.captureEnabled);
    for (const ConnectionStep& step : connections) {
        if (!ConnectPinsByName(step, owner)) return false;
    }

    messages_.ShowStartupStep(kStepSettings);
    // Must be set before the next two calls, since AttachVideoWindow and PlaceVideo return at once
    // while it is false.
    complete_ = true;
    AttachVideoWindow(options.mainWindow);
    PlaceVideo(options.placement);
    messages_.Log("graph built");
    return true;
}

// Walks the table until a filter fails. On the fallback, the result of AddSystemFilters is
// returned directly, so no further prescribed filters join the graph; the capture filter added
// before it stays.
bool PlaybackGraph::AddPrescribedFilters(WindowHandle owner, const GraphBuildOptions& options)
{
    for (const FilterStep& step : PrescribedFilters(options.alternativeAudioDecoder)) {
        // Has to follow the same option that picks the connection table, because kWithGrabber
        // names a grabber that would not exist here.
        if (step.role == FilterRole::SampleGrabber && !options.captureEnabled) continue;
        switch (CreateAndAddFilter(step)) {
            case AddOutcome::Added:
                break;
            case AddOutcome::NotRegistered:
                // Without the outside package, try what Windows ships before giving up.
                if (step.role == FilterRole::Demultiplexer) return AddSystemFilters(owner);
                return Fail(owner, step.messageNotCreated);
            case AddOutcome::NotCreated:
                return Fail(owner, step.messageNotCreated);
            case AddOutcome::NotAdded:
                return Fail(owner, step.messageNotAdded);
        }
    }
    return true;
}

// Continues a graph that already contains the capture filter. systemGraph_ is set before any
// filter is created, so it stays true even when one of them fails.
bool PlaybackGraph::AddSystemFilters(WindowHandle owner)
{
    systemGraph_ = true;
    messages_.Log("graph: system components (the outside demultiplexer is not registered)");
    for (const FilterStep& step : SystemFilters()) {
        switch (CreateAndAddFilter(step)) {
            case AddOutcome::Added:
                break;
            case AddOutcome::NotRegistered:
                // Neither demultiplexer: the outside package is what is missing. A decoder
                // missing: an edition of Windows without its media features.
                if (step.role == FilterRole::Demultiplexer) return Fail(owner, kMessageNoDemultiplexer);
                if (step.role == FilterRole::VideoDecoder || step.role == FilterRole::AudioDecoder) {
                    return Fail(owner, kMessageNoSystemDecoders);
                }
                return FailWithError(owner, step.messageNotCreated);
            case AddOutcome::NotCreated:
                return FailWithError(owner, step.messageNotCreated);
            case AddOutcome::NotAdded:
                return FailWithError(owner, step.messageNotAdded);
        }
    }
    return true;
}

// The first query or command of each filter depends on its interface being obtained, so a failed
// query returns before its command is sent.
bool PlaybackGraph::SetUpPrescribedFilters(WindowHandle owner, const GraphBuildOptions& options)
{
    if (!QueryFilter(FilterRole::Demultiplexer, FilterInterface::DemultiplexerCommands,
                     kMessageDemultiplexerCommands, owner)) {
        return false;
    }
    framework_.CallPrivateCommand(FilterInterface::DemultiplexerCommands, kDemultiplexerCommand[0],
                                  kDemultiplexerCommand[1], kDemultiplexerCommand[2],
                                  kDemultiplexerCommand[3]);
    if (!QueryFilter(FilterRole::Deinterlacer, FilterInterface::DeinterlacerControl,
                     kMessageDeinterlacerInterface, owner)) {
        return false;
    }
    framework_.CallPrivateCommand(FilterInterface::DeinterlacerControl, kDeinterlaceCommand,
                                  options.deinterlacerOn ? 1 : 0, 0, 0);
    if (options.captureEnabled) {
        if (!QueryFilter(FilterRole::SampleGrabber, FilterInterface::Grabber,
                         kMessageGrabberInterface, owner)) {
            return false;
        }
        // ISampleGrabber keeps a copy of the current sample only with buffering on; without it
        // GrabFrame would have nothing to fetch.
        framework_.SetBufferSamples(true);
    }
    return true;
}

// Uses Obtained instead of QueryFilter because failures here are shown with the error's text. The
// stream pins are made first, then the renderer is set up, all while the filters are still
// unconnected.
bool PlaybackGraph::SetUpSystemFilters(WindowHandle owner, const GraphBuildOptions& options)
{
    if (!Obtained(FilterRole::Demultiplexer, FilterInterface::StreamMapping)) {
        return FailWithError(owner, kMessageStreamPins);
    }
    for (const StreamPinStep& pin : SystemStreamPins()) {
        if (!Logged("CreateStreamPin " + std::string(pin.name),
                    framework_.CreateStreamPin(std::string(pin.name), pin.kind, pin.streamId))) {
            return FailWithError(owner, kMessageStreamPins);
        }
    }
    // The mixer must be set up before the renderer's input connects; it deinterlaces.
    if (!Obtained(FilterRole::VideoRenderer, FilterInterface::RendererSetup) ||
        !Logged("SetUpMixingRenderer", framework_.SetUpMixingRenderer()) ||
        !Obtained(FilterRole::VideoRenderer, FilterInterface::RendererDeinterlace)) {
        return FailWithError(owner, kMessageRendererSetup);
    }
    framework_.SetRendererDeinterlacing(options.deinterlacerOn);
    // Snapshots are the renderer's current picture.
    if (options.captureEnabled && !Obtained(FilterRole::VideoRenderer, FilterInterface::BasicVideo)) {
        return FailWithError(owner, kMessageRendererSetup);
    }
    return true;
}

// Each release depends on its flag and clears it, so this works after a Build that stopped at any
// step, and a second call finds nothing left to release. Interfaces go before the graph, the graph
// before the filters, and COM is shut down last because no reference may be released after it.
// lastStart_ keeps its value; the cleared complete_ is what makes CanKeepFor refuse.
void PlaybackGraph::Release()
{
    complete_ = false;
    stopFinished_ = false;
    state_ = PlaybackState::Stopped;
    // Tests the interface and not complete_, so a build that failed after this query is detached
    // too. The owner must be cleared while the interface is still held, or the video window would
    // remain a child of the main window.
    if (HasGraphInterface(GraphInterface::VideoWindow)) {
        framework_.SetVideoWindowVisible(false);
        framework_.SetVideoWindowOwner(0);
    }
    for (FilterInterface which :
         {FilterInterface::DeinterlacerControl, FilterInterface::RendererDeinterlace,
          FilterInterface::RendererSetup, FilterInterface::BasicVideo, FilterInterface::BasicAudio,
          FilterInterface::DemultiplexerCommands, FilterInterface::StreamMapping,
          FilterInterface::CaptureControl}) {
        if (HasInterface(which)) framework_.ReleaseFilterInterface(which);
        filterInterfaces_[static_cast<size_t>(which)] = false;
    }
    for (GraphInterface which : {GraphInterface::MediaEventEx, GraphInterface::MediaEvent,
                                 GraphInterface::MediaControl, GraphInterface::VideoWindow}) {
        if (HasGraphInterface(which)) framework_.ReleaseGraphInterface(which);
        graphInterfaces_[static_cast<size_t>(which)] = false;
    }
    if (graph_) framework_.ReleaseGraph();
    graph_ = false;
    for (FilterRole role : {FilterRole::Capture, FilterRole::Demultiplexer,
                            FilterRole::VideoDecoder, FilterRole::VideoRenderer,
                            FilterRole::AudioDecoder, FilterRole::AudioRenderer,
                            FilterRole::Deinterlacer}) {
        if (HasFilter(role)) framework_.ReleaseFilter(role);
        filters_[static_cast<size_t>(role)] = false;
    }
    // The grabber is missing from both loops above and is handled here, its interface before its
    // filter.
    if (HasInterface(FilterInterface::Grabber)) {
        framework_.ReleaseFilterInterface(FilterInterface::Grabber);
    }
    filterInterfaces_[static_cast<size_t>(FilterInterface::Grabber)] = false;
    if (HasFilter(FilterRole::SampleGrabber)) framework_.ReleaseFilter(FilterRole::SampleGrabber);
    filters_[static_cast<size_t>(FilterRole::SampleGrabber)] = false;
    if (comStarted_) framework_.UninitializeCom();
    comStarted_ = false;
}

// Separates a refusal, by the receiver or because of the stream, from other failures, since
// RunKept asks for a rebuild only on Failed. The result is also kept in lastStart_ for CanKeepFor.
StartResult PlaybackGraph::Run()
{
    // Starting makes the earlier stop outdated, so RunKept needs a new StopAndWait before it can
    // be used again.
    stopFinished_ = false;
    if (!complete_) return lastStart_ = StartResult::Failed;
    if (framework_.Run()) {
        state_ = PlaybackState::Running;
        return lastStart_ = StartResult::Started;
    }
    state_ = PlaybackState::Stopped;
    const long error = framework_.LastError();
    const bool refused = error == capture_result::kReceiverRefused ||
                         error == capture_result::kUnsupportedStream;
    return lastStart_ = refused ? StartResult::Refused : StartResult::Failed;
}

void PlaybackGraph::Pause()
{
    stopFinished_ = false;
    if (!complete_) return;
    framework_.Pause();
    state_ = PlaybackState::Paused;
}

// state_ changes even without a complete graph. stopFinished_ becomes true only if the graph
// reaches the state within kStateChangeWaitMs, and RunKept relies on that.
void PlaybackGraph::StopAndWait()
{
    state_ = PlaybackState::Stopped;
    stopFinished_ = false;
    if (!complete_) return;
    framework_.Stop();
    stopFinished_ = framework_.WaitForState(kStateChangeWaitMs);
}

// Ask before StopAndWait, because a graph that is already stopped never qualifies. A paused graph
// does, provided its last start succeeded and the shape is unchanged.
bool PlaybackGraph::CanKeepFor(const GraphBuildOptions& wanted) const
{
    // A stopped graph is one after a break or a failed start: the rebuild is its cure.
    const bool healthy = complete_ && lastStart_ == StartResult::Started &&
                         state_ != PlaybackState::Stopped;
    return healthy && builtShape_ == ShapeOf(wanted);
}

// False tells the caller to rebuild. True does not promise playback: after a refusal it is also
// returned, with state_ at Stopped and lastStart_ at Refused.
bool PlaybackGraph::RunKept()
{
    if (!complete_) return false;
    if (!stopFinished_) {
        messages_.Log("graph kept: the stop did not finish, rebuilt");
        return false;
    }
    // A break the old service's run reported must not stop the new one.
    DiscardQueuedEvents();
    messages_.Log("graph kept for the switch");
    // A receiver that refused the new service refuses a rebuilt graph just as well.
    if (Run() != StartResult::Failed) return true;
    messages_.Log("graph kept: the start failed (" + ErrorDescription() + "), rebuilt");
    return false;
}

// Muting sends kSilentVolume in place of the given volume, so the caller keeps the real value for
// unmuting.
bool PlaybackGraph::RestoreVolume(bool muted, int32_t volume)
{
    return SetVolume(muted ? kSilentVolume : volume);
}

bool PlaybackGraph::SetVolume(long volume)
{
    return complete_ && framework_.PutVolume(volume);
}

// Failure is nullopt and not 0, because 0 is a valid value and means full volume for IBasicAudio.
std::optional<long> PlaybackGraph::Volume()
{
    long volume = 0;
    if (!complete_ || !framework_.GetVolume(volume)) return std::nullopt;
    return volume;
}

void PlaybackGraph::PlaceVideo(const VideoPlacement& placement)
{
    if (complete_) framework_.SetVideoWindowPosition(PlaceVideoWindow(placement));
}

void PlaybackGraph::AttachVideoWindow(WindowHandle mainWindow)
{
    if (!complete_) return;
    // The owner first: a renderer takes the child style only once it has a parent.
    framework_.SetVideoWindowOwner(mainWindow);
    // Mouse and keyboard messages of the video window are passed on to the main window, which
    // would otherwise not see input over the picture.
    framework_.SetVideoWindowMessageDrain(mainWindow);
    framework_.SetVideoWindowChildStyle();
    // The graph posts kGraphEventMessage to the main window when events are queued; the events
    // themselves are fetched in HandleGraphEvents.
    framework_.SetNotifyWindow(mainWindow, kGraphEventMessage, 0);
}

// Failed and OtherError both become false here; only SetCaptureParameters tells them apart, for
// the web port.
bool PlaybackGraph::SetCaptureParameter(int code, int64_t value)
{
    return complete_ && framework_.SetCaptureParameter(code, value) == ParameterResult::Ok;
}

bool PlaybackGraph::SetCaptureText(int code, const std::string& text)
{
    return complete_ && framework_.SetCaptureText(code, text) == ParameterResult::Ok;
}

// Without a complete graph, first and second are left untouched, so read them only after true.
bool PlaybackGraph::GetCaptureParameter(int code, int64_t& first, int64_t& second)
{
    return complete_ && framework_.GetCaptureParameter(code, first, second) == ParameterResult::Ok;
}

// An empty text is a valid answer and differs from nullopt, which means that nothing could be
// read.
std::optional<std::string> PlaybackGraph::GetCaptureText(int code)
{
    std::string text;
    if (!complete_ || framework_.GetCaptureText(code, text) != ParameterResult::Ok) {
        return std::nullopt;
    }
    return text;
}

// At most one branch can apply: the prescribed setup obtains DeinterlacerControl and the system
// setup RendererDeinterlace. The command and its 1 or 0 match what Build sends.
void PlaybackGraph::SetDeinterlacing(bool on)
{
    if (!complete_) return;
    if (HasInterface(FilterInterface::DeinterlacerControl)) {
        framework_.CallPrivateCommand(FilterInterface::DeinterlacerControl, kDeinterlaceCommand,
                                      on ? 1 : 0, 0, 0);
    } else if (HasInterface(FilterInterface::RendererDeinterlace)) {
        framework_.SetRendererDeinterlacing(on);
    }
}

// Delivers only on the prescribed graph built with capture enabled; on the system graph Grabber is
// never obtained and RendererImage takes its place.
std::optional<GrabbedFrame> PlaybackGraph::GrabFrame()
{
    if (!complete_ || !HasInterface(FilterInterface::Grabber)) return std::nullopt;
    return framework_.GrabCurrentFrame();
}

// The counterpart of GrabFrame: BasicVideo is obtained only on the system graph with capture
// enabled.
std::optional<std::vector<uint8_t>> PlaybackGraph::RendererImage()
{
    if (!complete_ || !HasInterface(FilterInterface::BasicVideo)) return std::nullopt;
    return framework_.RendererImage();
}

void PlaybackGraph::HandleGraphEvents(const std::function<void()>& onErrorAbort)
{
    // The question's message loop may bring the next notification; its events wait for the
    // loop below or are discarded as part of the broken run.
    if (!complete_ || handlingEvents_) return;
    handlingEvents_ = true;
    bool aborted = false;
    // The queue is emptied before the callback runs, so three events with two aborts among them
    // lead to one call. Only the plain code is read after the parameters are freed.
    while (auto event = framework_.GetEvent()) {
        framework_.FreeEventParams(*event);
        if (event->code == kEventErrorAbort) aborted = true;
    }
    // One break of the stream is reported by more than one event: ask once.
    if (aborted) onErrorAbort();
    handlingEvents_ = false;
}

// Each fetched event has to be freed, even unread, because its parameters may own memory. Callers
// check complete_ first.
void PlaybackGraph::DiscardQueuedEvents()
{
    while (auto event = framework_.GetEvent()) framework_.FreeEventParams(*event);
}

// Stops before asking, so the broken run is over while the question is open. True means that
// resuming was chosen, not that the start succeeded; lastStart_ tells that.
bool PlaybackGraph::RecoverAfterErrorAbort(const std::function<bool()>& askToResume,
                                           const TransponderPids& pids)
{
    StopAndWait();
    const bool resume = askToResume();
    // Whatever the stopped run still reported belongs to the break just answered.
    if (complete_) DiscardQueuedEvents();
    // The graph stays complete but stopped, so CanKeepFor will turn it down and the next service
    // gets a rebuilt one.
    if (!resume) return false;
    // The PIDs are sent before Run so that the new run starts with them; when none is set, the
    // parameter is left alone.
    if (AnyPidSet(pids)) {
        SetCaptureParameter(capture_code::kForcedPids, ForcedPidsValue(pids));
    }
    Run();
    return true;
}

}  // namespace satlyx::viewer
