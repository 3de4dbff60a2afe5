#pragma once
// A media framework that records every call as one line and fails the call whose line starts
// with a chosen text. Its filters have the pins the prescribed graph connects.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "viewer/playback/media_framework.h"
#include "viewer/playback/playback_graph.h"

namespace satlyx::viewer::testing {

std::string RoleName(FilterRole role);
std::string InterfaceName(FilterInterface which);
std::string InterfaceName(GraphInterface which);

class RecordingFramework : public MediaFramework {
   public:
    RecordingFramework();

    std::vector<std::string> calls;
    // The first call whose line starts with this text fails.
    std::string failAt;
    // Class identifiers whose creation answers "class not registered".
    std::set<std::string> unregistered;
    ComStart comStart = ComStart::Started;
    ParameterResult webPortAnswer = ParameterResult::Ok;
    std::map<FilterRole, std::vector<PinDescription>> pins;
    std::vector<GraphEvent> events;
    std::optional<GrabbedFrame> frame;
    // What get_Volume answers.
    long rendererVolume = 0;
    // What a text parameter reads.
    std::string captureText;
    std::optional<std::vector<uint8_t>> rendererImage;
    // The error every failure reports, and its text.
    long lastError = static_cast<long>(0x80040217);  // VFW_E_CANNOT_CONNECT
    std::string errorText = "Keine Verbindung";

    // Lines that start with `prefix`, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    // Index of the first line equal to `line`, or -1.
    int IndexOf(const std::string& line) const;

    ComStart InitializeCom() override;
    void UninitializeCom() override;
    bool CreateGraph() override;
    CreateResult CreateFilter(FilterRole role, std::string_view classId) override;
    bool AddFilter(FilterRole role) override;
    bool QueryGraphInterface(GraphInterface which) override;
    bool QueryFilterInterface(FilterRole role, FilterInterface which) override;
    ParameterResult SetCaptureParameter(int code, int64_t value) override;
    ParameterResult SetCaptureText(int code, const std::string& text) override;
    ParameterResult GetCaptureParameter(int code, int64_t& first, int64_t& second) override;
    ParameterResult GetCaptureText(int code, std::string& text) override;
    void CallPrivateCommand(FilterInterface which, int32_t a, int32_t b, int32_t c,
                            int32_t d) override;
    void SetBufferSamples(bool keep) override;
    bool CreateStreamPin(const std::string& name, StreamKind kind, int streamId) override;
    bool SetUpMixingRenderer() override;
    void SetRendererDeinterlacing(bool on) override;
    std::optional<std::vector<uint8_t>> RendererImage() override;
    long LastError() override;
    std::string ErrorText(long code) override;
    std::vector<PinDescription> ListPins(FilterRole role) override;
    bool ConnectPins(FilterRole source, size_t outputIndex, FilterRole sink,
                     size_t inputIndex) override;
    void SetVideoWindowPosition(const VideoRectangle& rectangle) override;
    void SetVideoWindowOwner(WindowHandle owner) override;
    void SetVideoWindowMessageDrain(WindowHandle drain) override;
    void SetVideoWindowChildStyle() override;
    void SetVideoWindowVisible(bool visible) override;
    void SetNotifyWindow(WindowHandle window, unsigned message, std::intptr_t data) override;
    bool Run() override;
    void Pause() override;
    void Stop() override;
    bool WaitForState(int timeoutMs) override;
    std::optional<GraphEvent> GetEvent() override;
    void FreeEventParams(const GraphEvent& event) override;
    bool PutVolume(long volume) override;
    bool GetVolume(long& volume) override;
    std::optional<GrabbedFrame> GrabCurrentFrame() override;
    void ReleaseFilterInterface(FilterInterface which) override;
    void ReleaseGraphInterface(GraphInterface which) override;
    void ReleaseGraph() override;
    void ReleaseFilter(FilterRole role) override;

   private:
    // Records the line; false when it is the one to fail.
    bool Record(const std::string& line);
};

// Messages and startup steps as lines ("step 502", "error 1010 owner 7", "error 1031 owner 7
// Video").
class RecordingMessages : public PlaybackMessages {
   public:
    std::vector<std::string> shown;
    std::vector<std::string> log;
    void ShowStartupStep(int textId) override;
    void Log(const std::string& line) override { log.push_back(line); }
    void ShowError(WindowHandle owner, int textId) override;
    void ShowErrorWithText(WindowHandle owner, int textId, const std::string& text) override;
};

}  // namespace satlyx::viewer::testing
