#pragma once
// The media framework operations the playback chain relies on, as one small interface: the
// DirectShow implementation lives in win/, tests use a recording fake. Filters and interfaces
// are named by their role in the playback graph; the implementation holds the references.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/playback/snapshot_image.h"

namespace satlyx::viewer {

enum class FilterRole {
    Capture,
    Demultiplexer,
    VideoDecoder,
    Deinterlacer,
    SampleGrabber,
    VideoRenderer,
    AudioDecoder,
    AudioRenderer,
};
inline constexpr size_t kFilterRoleCount = 8;

// Interfaces taken from the graph itself.
enum class GraphInterface { VideoWindow, MediaControl, MediaEventEx, MediaEvent };
inline constexpr size_t kGraphInterfaceCount = 4;

// Interfaces taken from one of the filters.
enum class FilterInterface {
    CaptureControl,         // ISATLYXCapture of the capture filter
    DemultiplexerCommands,  // the demultiplexer's private command interface
    DeinterlacerControl,    // the deinterlacer's private interface
    Grabber,                // ISampleGrabber
    BasicAudio,             // IBasicAudio of the audio renderer
    StreamMapping,          // the system demultiplexer's output pins and stream ids
    RendererSetup,          // the Video Mixing Renderer 9's mode and stream count
    RendererDeinterlace,    // the Video Mixing Renderer 9's deinterlacing
    BasicVideo,             // IBasicVideo of the video renderer: its current picture
};
inline constexpr size_t kFilterInterfaceCount = 9;

enum class ComStart { Started, AlreadyStarted, Failed };
enum class CreateResult { Created, NotRegistered, Failed };
// A parameter call's answer: E_FAIL is told apart because the web port relies on it.
enum class ParameterResult { Ok, Failed, OtherError };
enum class PinDirection { Input, Output };

struct PinDescription {
    PinDirection direction = PinDirection::Input;
    std::string name;  // converted to the ANSI code page into 128 bytes
};

// A window handle as the portable core carries it.
using WindowHandle = std::uintptr_t;

struct VideoRectangle {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const VideoRectangle&, const VideoRectangle&) = default;
};

struct GraphEvent {
    long code = 0;
    std::intptr_t param1 = 0;
    std::intptr_t param2 = 0;
};

// The frame the sample grabber kept, with the geometry of its connection.
struct GrabbedFrame {
    std::vector<uint8_t> bytes;
    FrameMediaType type;  // the grabber's connected media type
};

// An output pin of the system demultiplexer: its name, its kind and the stream id it carries.
enum class StreamKind { MpegVideo, MpegAudio, Ac3Audio };

class MediaFramework {
   public:
    virtual ~MediaFramework() = default;

    virtual ComStart InitializeCom() = 0;
    virtual void UninitializeCom() = 0;
    virtual bool CreateGraph() = 0;
    // Creates a filter by its class identifier text "{...}".
    virtual CreateResult CreateFilter(FilterRole role, std::string_view classId) = 0;
    // Adds the created filter to the graph without a name.
    virtual bool AddFilter(FilterRole role) = 0;
    virtual bool QueryGraphInterface(GraphInterface which) = 0;
    virtual bool QueryFilterInterface(FilterRole role, FilterInterface which) = 0;

    virtual ParameterResult SetCaptureParameter(int code, int64_t value) = 0;
    // Text parameters travel as a pointer to a zero-terminated text.
    virtual ParameterResult SetCaptureText(int code, const std::string& text) = 0;
    virtual ParameterResult GetCaptureParameter(int code, int64_t& first, int64_t& second) = 0;
    // Text parameters come back in a buffer of the filter's text size (264 bytes).
    virtual ParameterResult GetCaptureText(int code, std::string& text) = 0;
    // The first method after IUnknown of a private interface, with four 32-bit arguments.
    virtual void CallPrivateCommand(FilterInterface which, int32_t a, int32_t b, int32_t c,
                                    int32_t d) = 0;
    virtual void SetBufferSamples(bool keep) = 0;
    // Creates an output pin of the system demultiplexer with a complete format block and maps
    // a stream id to it.
    virtual bool CreateStreamPin(const std::string& name, StreamKind kind, int streamId) = 0;
    // Puts the Video Mixing Renderer 9 into windowed mode with its mixer (which deinterlaces);
    // before its input is connected.
    virtual bool SetUpMixingRenderer() = 0;
    // The mixing renderer's deinterlacing on or off.
    virtual void SetRendererDeinterlacing(bool on) = 0;
    // The renderer's current picture as a packed bitmap (information header, then pixels).
    virtual std::optional<std::vector<uint8_t>> RendererImage() = 0;

    // The HRESULT of the last call that failed, and a readable text for one.
    virtual long LastError() = 0;
    virtual std::string ErrorText(long code) = 0;

    // The filter's pins in enumeration order; they stay looked at until the next connection.
    virtual std::vector<PinDescription> ListPins(FilterRole role) = 0;
    // Connects pins by their index in the last listing of each filter, then lets go of them.
    virtual bool ConnectPins(FilterRole source, size_t outputIndex, FilterRole sink,
                             size_t inputIndex) = 0;

    virtual void SetVideoWindowPosition(const VideoRectangle& rectangle) = 0;
    virtual void SetVideoWindowOwner(WindowHandle owner) = 0;
    virtual void SetVideoWindowMessageDrain(WindowHandle drain) = 0;
    virtual void SetVideoWindowChildStyle() = 0;
    virtual void SetVideoWindowVisible(bool visible) = 0;
    virtual void SetNotifyWindow(WindowHandle window, unsigned message, std::intptr_t data) = 0;

    // False when a filter refused to start; LastError then has its HRESULT.
    virtual bool Run() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // False when the graph did not reach the state within the time.
    virtual bool WaitForState(int timeoutMs) = 0;
    // The next queued graph event (no wait), or nullopt when none is queued.
    virtual std::optional<GraphEvent> GetEvent() = 0;
    virtual void FreeEventParams(const GraphEvent& event) = 0;

    virtual bool PutVolume(long volume) = 0;
    // The renderer's current volume; false when it cannot be read.
    virtual bool GetVolume(long& volume) = 0;
    virtual std::optional<GrabbedFrame> GrabCurrentFrame() = 0;

    virtual void ReleaseFilterInterface(FilterInterface which) = 0;
    virtual void ReleaseGraphInterface(GraphInterface which) = 0;
    virtual void ReleaseGraph() = 0;
    virtual void ReleaseFilter(FilterRole role) = 0;
};

}  // namespace satlyx::viewer
