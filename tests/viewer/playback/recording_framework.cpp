/*
 * Test doubles that write each request they record as one line of text and give back answers a
 * test has set beforehand. In the framework double, nearly every call passes through Record, which
 * appends the line to calls and decides whether this call is the one chosen to fail. Calls that
 * get past it answer from plain fields such as comStart, pins, events and frame, so a test fills
 * those first, drives the code under test, and then reads the lines back in order. The message
 * double keeps its own list, shown, in the same style.
 */
#include "recording_framework.h"

#include <cctype>

#include "viewer/playback/graph_plan.h"

namespace satlyx::viewer::testing {

std::string RoleName(FilterRole role)
{
    return std::string(FilterRoleName(role));
}

std::string InterfaceName(FilterInterface which)
{
    return std::string(FilterInterfaceName(which));
}

std::string InterfaceName(GraphInterface which)
{
    // The enumerator's value is the index, so the names must stay in the order of GraphInterface,
    // and a new enumerator needs an entry here.
    static const char* const names[] = {"IVideoWindow", "IMediaControl", "IMediaEventEx",
                                        "IMediaEvent"};
    return names[static_cast<size_t>(which)];
}

namespace {

PinDescription In(const char* name)
{
    return {PinDirection::Input, name};
}
PinDescription Out(const char* name)
{
    return {PinDirection::Output, name};
}

}  // namespace

// Gives each role a default pin list that a test can replace. The order within a list matters,
// because ConnectPins takes positions in it.
RecordingFramework::RecordingFramework()
{
    using R = FilterRole;
    pins[R::Capture] = {Out("Video"), Out("Audio"), Out("PS"), Out("V_ES"), Out("A_ES")};
    pins[R::Demultiplexer] = {In("Input"), Out("Video"), Out("Audio")};
    pins[R::VideoDecoder] = {In("Video Input"), Out("Video Output")};
    pins[R::Deinterlacer] = {In("Input"), Out("Output")};
    pins[R::SampleGrabber] = {In("Input"), Out("Output")};
    pins[R::VideoRenderer] = {In("Input")};
    pins[R::AudioDecoder] = {In("XForm In"), Out("XForm Out")};
    pins[R::AudioRenderer] = {In("Audio Input pin (rendered)")};
}

// Returns false for the call that failAt selects and true for the others. With failAt
// "SetParameter 2", the line "SetParameter 2 7" fails, but "SetParameter 25 7" does not, since a
// digit follows the matched text.
bool RecordingFramework::Record(const std::string& line)
{
    // Logged before the failure check, so a call that is made to fail still shows up in calls.
    calls.push_back(line);
    // The chosen text must end at a word boundary: "IMediaEvent" does not fail "IMediaEventEx".
    if (!failAt.empty() && line.rfind(failAt, 0) == 0 &&
        (line.size() == failAt.size() || !std::isalnum(static_cast<unsigned char>(line[failAt.size()])))) {
        // Clearing the text makes the failure happen once: a repeat of the same call succeeds, and
        // so do the cleanup calls after it.
        failAt.clear();
        return false;
    }
    return true;
}

// A plain prefix match without the word boundary that Record demands: "SetParameter 2" also finds
// "SetParameter 25 7". End the prefix with a space to keep them apart.
std::vector<std::string> RecordingFramework::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : calls) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// Compares whole lines and gives the first match. A missing line gives -1, which is less than any
// real position, so check for it before comparing two positions to prove an order.
int RecordingFramework::IndexOf(const std::string& line) const
{
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == line) return static_cast<int>(i);
    }
    return -1;
}

ComStart RecordingFramework::InitializeCom()
{
    return Record("CoInitialize") ? comStart : ComStart::Failed;
}
void RecordingFramework::UninitializeCom()
{
    Record("CoUninitialize");
}
bool RecordingFramework::CreateGraph()
{
    return Record("CreateGraph");
}
// A failure chosen through failAt wins over unregistered, which is looked up by class id and not
// by role.
CreateResult RecordingFramework::CreateFilter(FilterRole role, std::string_view classId)
{
    if (!Record("CreateFilter " + RoleName(role) + " " + std::string(classId))) {
        return CreateResult::Failed;
    }
    return unregistered.count(std::string(classId)) ? CreateResult::NotRegistered
                                                    : CreateResult::Created;
}
bool RecordingFramework::AddFilter(FilterRole role)
{
    return Record("AddFilter " + RoleName(role));
}
bool RecordingFramework::QueryGraphInterface(GraphInterface which)
{
    return Record("QueryGraph " + InterfaceName(which));
}
bool RecordingFramework::QueryFilterInterface(FilterRole role, FilterInterface which)
{
    return Record("QueryFilter " + RoleName(role) + " " + InterfaceName(which));
}
ParameterResult RecordingFramework::SetCaptureParameter(int code, int64_t value)
{
    if (!Record("SetParameter " + std::to_string(code) + " " + std::to_string(value))) {
        return ParameterResult::OtherError;
    }
    // Only code 25 has an answer the test can set; the other codes succeed unless failAt selects
    // them.
    return code == 25 ? webPortAnswer : ParameterResult::Ok;
}
ParameterResult RecordingFramework::SetCaptureText(int code, const std::string& text)
{
    // The quotes keep text apart from numbers: code 5 with the text 7 is logged as SetParameter 5
    // "7", with the number 7 as SetParameter 5 7.
    return Record("SetParameter " + std::to_string(code) + " \"" + text + "\"")
               ? ParameterResult::Ok
               : ParameterResult::OtherError;
}
ParameterResult RecordingFramework::GetCaptureParameter(int code, int64_t& first, int64_t& second)
{
    // On failure both outputs keep the values the caller had; on success they are the fixed pair 1
    // and 2, whatever the code.
    if (!Record("GetParameter " + std::to_string(code))) return ParameterResult::Failed;
    first = 1;
    second = 2;
    return ParameterResult::Ok;
}
ParameterResult RecordingFramework::GetCaptureText(int code, std::string& text)
{
    if (!Record("GetParameter text " + std::to_string(code))) return ParameterResult::Failed;
    text = captureText;
    return ParameterResult::Ok;
}
void RecordingFramework::CallPrivateCommand(FilterInterface which, int32_t a, int32_t b,
                                            int32_t c, int32_t d)
{
    // There is no result to pass on, so a failAt that matches a call like this one is used up
    // without the caller noticing.
    Record("Private " + InterfaceName(which) + " " + std::to_string(a) + " " + std::to_string(b) +
           " " + std::to_string(c) + " " + std::to_string(d));
}
void RecordingFramework::SetBufferSamples(bool keep)
{
    Record(std::string("SetBufferSamples ") + (keep ? "1" : "0"));
}
bool RecordingFramework::CreateStreamPin(const std::string& name, StreamKind kind, int streamId)
{
    return Record("CreateStreamPin " + name + " " + std::to_string(static_cast<int>(kind)) + " " +
                  std::to_string(streamId));
}
bool RecordingFramework::SetUpMixingRenderer()
{
    return Record("SetUpMixingRenderer");
}
void RecordingFramework::SetRendererDeinterlacing(bool on)
{
    Record(std::string("SetRendererDeinterlacing ") + (on ? "1" : "0"));
}
std::optional<std::vector<uint8_t>> RecordingFramework::RendererImage()
{
    Record("RendererImage");
    return rendererImage;
}
long RecordingFramework::LastError()
{
    // Not recorded, so asking for the error leaves no line in calls.
    return lastError;
}
std::string RecordingFramework::ErrorText(long code)
{
    return code == lastError ? errorText : std::string();
}
std::vector<PinDescription> RecordingFramework::ListPins(FilterRole role)
{
    Record("ListPins " + RoleName(role));
    return pins[role];
}
bool RecordingFramework::ConnectPins(FilterRole source, size_t outputIndex, FilterRole sink,
                                     size_t inputIndex)
{
    // Both indexes count through the whole pin list, inputs included, and must lie inside it. For
    // the default demultiplexer, 0 is "Input" and 1 is "Video", so its video output is connected
    // with outputIndex 1.
    return Record("Connect " + RoleName(source) + "." + pins[source][outputIndex].name + " -> " +
                  RoleName(sink) + "." + pins[sink][inputIndex].name);
}
void RecordingFramework::SetVideoWindowPosition(const VideoRectangle& r)
{
    Record("SetWindowPosition " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.width) + " " + std::to_string(r.height));
}
void RecordingFramework::SetVideoWindowOwner(WindowHandle owner)
{
    Record("put_Owner " + std::to_string(owner));
}
void RecordingFramework::SetVideoWindowMessageDrain(WindowHandle drain)
{
    Record("put_MessageDrain " + std::to_string(drain));
}
void RecordingFramework::SetVideoWindowChildStyle()
{
    Record("put_WindowStyle WS_CHILD|WS_CLIPSIBLINGS|WS_CLIPCHILDREN");
}
void RecordingFramework::SetVideoWindowVisible(bool visible)
{
    Record(std::string("put_Visible ") + (visible ? "1" : "0"));
}
void RecordingFramework::SetNotifyWindow(WindowHandle window, unsigned message,
                                         std::intptr_t data)
{
    Record("SetNotifyWindow " + std::to_string(window) + " " + std::to_string(message) + " " +
           std::to_string(data));
}
bool RecordingFramework::Run()
{
    return Record("Run");
}
void RecordingFramework::Pause()
{
    Record("Pause");
}
void RecordingFramework::Stop()
{
    Record("Stop");
}
bool RecordingFramework::WaitForState(int timeoutMs)
{
    // Answers at once; the timeout is only written to the log.
    return Record("GetState " + std::to_string(timeoutMs));
}
std::optional<GraphEvent> RecordingFramework::GetEvent()
{
    // The poll is logged even when the queue is empty, so draining two events until nothing is
    // left gives three GetEvent lines.
    Record("GetEvent");
    if (events.empty()) return std::nullopt;
    GraphEvent next = events.front();
    // Events leave in the order the test queued them, each handed out once.
    events.erase(events.begin());
    return next;
}
void RecordingFramework::FreeEventParams(const GraphEvent& event)
{
    Record("FreeEventParams " + std::to_string(event.code));
}
bool RecordingFramework::PutVolume(long volume)
{
    return Record("put_Volume " + std::to_string(volume));
}
bool RecordingFramework::GetVolume(long& volume)
{
    if (!Record("get_Volume")) return false;
    volume = rendererVolume;
    return true;
}
std::optional<GrabbedFrame> RecordingFramework::GrabCurrentFrame()
{
    Record("GetCurrentBuffer");
    return frame;
}
void RecordingFramework::ReleaseFilterInterface(FilterInterface which)
{
    // The release methods share the prefix "Release ", so CallsStartingWith can return the whole
    // teardown in order; filters add the word "filter" to stand apart from interfaces.
    Record("Release " + InterfaceName(which));
}
void RecordingFramework::ReleaseGraphInterface(GraphInterface which)
{
    Record("Release " + InterfaceName(which));
}
void RecordingFramework::ReleaseGraph()
{
    Record("Release IGraphBuilder");
}
void RecordingFramework::ReleaseFilter(FilterRole role)
{
    Record("Release filter " + RoleName(role));
}

// Messages do not pass through Record, so failAt has no effect on them.
void RecordingMessages::ShowStartupStep(int textId)
{
    shown.push_back("step " + std::to_string(textId));
}
void RecordingMessages::ShowError(WindowHandle owner, int textId)
{
    shown.push_back("error " + std::to_string(textId) + " owner " + std::to_string(owner));
}
void RecordingMessages::ShowErrorWithText(WindowHandle owner, int textId, const std::string& text)
{
    // The line begins just as ShowError writes it, with the text added at the end: id 7, owner 3
    // and text "busy" give "error 7 owner 3 busy".
    shown.push_back("error " + std::to_string(textId) + " owner " + std::to_string(owner) + " " +
                    text);
}

}  // namespace satlyx::viewer::testing
