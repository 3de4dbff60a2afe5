/*
 * Builds, runs and takes down a DirectShow filter graph through COM pointers kept as members: the
 * graph, a filter for each role, and the interfaces queried from them. The order of calls matters:
 * CreateGraph and CreateFilter come before AddFilter, the two Query methods fill the pointers that
 * the control, capture and snapshot methods work on, and ListPins stores the pins that ConnectPins
 * then picks by index. A method that finds its pointer empty reports failure or does nothing.
 * Results leave as plain enums, optionals and byte vectors, so callers handle no COM types.
 */
#include "viewer/playback/win/direct_show_framework_win.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "viewer/playback/stream_formats.h"

namespace satlyx::viewer {

namespace {

// Frames larger than this are not taken from the grabber.
constexpr LONG kMaxGrabbedBytes = 64L << 20;
constexpr DWORD kProgramElementaryStream = 1;  // MPEG2_PROGRAM_ELEMENTARY_STREAM
constexpr int kPinNameBytes = 128;
// The automation booleans of IVideoWindow.
constexpr long kTrue = -1;
constexpr long kFalse = 0;

// Copies each char into one wchar_t without a code page, so the text has to be ASCII, as class ids
// are.
std::wstring Widen(std::string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// Frees what a media type filled in by another object owns, but not the structure itself. Clearing
// the fields makes a second call harmless. It must not be used on the type in CreateStreamPin,
// whose format pointer belongs to a vector.
void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0) ::CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk) type.pUnk->Release();
    type.pUnk = nullptr;
}

}  // namespace

ComStart DirectShowFramework::InitializeCom()
{
    HRESULT hr = ::CoInitialize(nullptr);
    if (hr == S_OK) return ComStart::Started;
    // Already started on this thread: still one CoUninitialize owed.
    if (hr == S_FALSE) return ComStart::AlreadyStarted;
    // RPC_E_CHANGED_MODE, for a thread already in the multithreaded apartment, ends here too. A
    // failed start owes no CoUninitialize.
    return ComStart::Failed;
}

void DirectShowFramework::UninitializeCom()
{
    ::CoUninitialize();
}

bool DirectShowFramework::CreateGraph()
{
    return Succeeded(::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IGraphBuilder, graph_.ReceiveVoid()));
}

CreateResult DirectShowFramework::CreateFilter(FilterRole role, std::string_view classId)
{
    CLSID clsid;
    std::wstring text = Widen(classId);
    if (!Succeeded(::CLSIDFromString(text.c_str(), &clsid))) return CreateResult::Failed;
    // The role's number is the index into filters_ and also into listedPins_.
    auto& filter = filters_[static_cast<size_t>(role)];
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    filter.ReceiveVoid());
    if (Succeeded(hr)) return CreateResult::Created;
    // A class that is not registered is told apart from one that is there but cannot be created; a
    // malformed class id counts as Failed above.
    return hr == REGDB_E_CLASSNOTREG ? CreateResult::NotRegistered : CreateResult::Failed;
}

bool DirectShowFramework::AddFilter(FilterRole role)
{
    return graph_ && Filter(role) && Succeeded(graph_->AddFilter(Filter(role), nullptr));
}

// Fills the member for one interface of the graph. Such a pointer is a reference to the graph
// object itself, so the graph lives on after ReleaseGraph until ReleaseGraphInterface has dropped
// these as well.
bool DirectShowFramework::QueryGraphInterface(GraphInterface which)
{
    if (!graph_) return false;
    switch (which) {
        case GraphInterface::VideoWindow:
            return Succeeded(graph_->QueryInterface(IID_IVideoWindow, videoWindow_.ReceiveVoid()));
        case GraphInterface::MediaControl:
            return Succeeded(
                graph_->QueryInterface(IID_IMediaControl, mediaControl_.ReceiveVoid()));
        case GraphInterface::MediaEventEx:
            return Succeeded(
                graph_->QueryInterface(IID_IMediaEventEx, mediaEventEx_.ReceiveVoid()));
        case GraphInterface::MediaEvent:
            return Succeeded(graph_->QueryInterface(IID_IMediaEvent, mediaEvent_.ReceiveVoid()));
    }
    return false;
}

// Works as QueryGraphInterface does, but on the filter of a role. The result is false when the
// role has no filter or the filter does not offer the interface.
bool DirectShowFramework::QueryFilterInterface(FilterRole role, FilterInterface which)
{
    IBaseFilter* filter = Filter(role);
    if (!filter) return false;
    switch (which) {
        case FilterInterface::CaptureControl:
            return Succeeded(
                filter->QueryInterface(capture::com::IID_ISATLYXCapture, capture_.ReceiveVoid()));
        case FilterInterface::DemultiplexerCommands:
            return Succeeded(
                filter->QueryInterface(IID_IPCLECommands, demultiplexerCommands_.ReceiveVoid()));
        case FilterInterface::DeinterlacerControl:
            return Succeeded(filter->QueryInterface(IID_IDeInterlace, deinterlacer_.ReceiveVoid()));
        case FilterInterface::Grabber:
            return Succeeded(filter->QueryInterface(IID_ISampleGrabber, grabber_.ReceiveVoid()));
        case FilterInterface::BasicAudio:
            return Succeeded(filter->QueryInterface(IID_IBasicAudio, basicAudio_.ReceiveVoid()));
        case FilterInterface::StreamMapping:
            return Succeeded(
                filter->QueryInterface(IID_IMpeg2Demultiplexer, streamMapping_.ReceiveVoid()));
        case FilterInterface::RendererSetup:
            return Succeeded(filter->QueryInterface(__uuidof(IVMRFilterConfig9),
                                                    rendererSetup_.ReceiveVoid()));
        case FilterInterface::RendererDeinterlace:
            return Succeeded(filter->QueryInterface(__uuidof(IVMRDeinterlaceControl9),
                                                    rendererDeinterlace_.ReceiveVoid()));
        case FilterInterface::BasicVideo:
            return Succeeded(filter->QueryInterface(IID_IBasicVideo, basicVideo_.ReceiveVoid()));
    }
    return false;
}

namespace {

// E_FAIL stays distinct for the caller; other failure codes become OtherError, which the capture
// methods also return when there is no capture interface.
ParameterResult ToParameterResult(HRESULT hr)
{
    if (SUCCEEDED(hr)) return ParameterResult::Ok;
    return hr == E_FAIL ? ParameterResult::Failed : ParameterResult::OtherError;
}

}  // namespace

ParameterResult DirectShowFramework::SetCaptureParameter(int code, int64_t value)
{
    if (!capture_) return ParameterResult::OtherError;
    return ToParameterResult(capture_->SetParameter(code, value));
}

// SetParameter takes a 64-bit number, so the text travels as its address, cast through intptr_t to
// get an integer of pointer width before it is widened.
ParameterResult DirectShowFramework::SetCaptureText(int code, const std::string& text)
{
    if (!capture_) return ParameterResult::OtherError;
    // The filter copies the text before the call returns.
    return ToParameterResult(
        capture_->SetParameter(code, static_cast<int64_t>(reinterpret_cast<intptr_t>(text.c_str()))));
}

ParameterResult DirectShowFramework::GetCaptureText(int code, std::string& text)
{
    if (!capture_) return ParameterResult::OtherError;
    char buffer[264] = {};
    HRESULT hr = capture_->GetParameter(code, buffer, nullptr);
    // The length is bounded by the buffer, so a text that fills it without a terminator is not
    // read past the end. On failure the caller's text stays as it was.
    if (SUCCEEDED(hr)) text.assign(buffer, ::strnlen(buffer, sizeof buffer));
    return ToParameterResult(hr);
}

ParameterResult DirectShowFramework::GetCaptureParameter(int code, int64_t& first,
                                                         int64_t& second)
{
    if (!capture_) return ParameterResult::OtherError;
    // The filter writes to copies that begin with the caller's values, so a failed call leaves
    // first and second unchanged.
    long long a = first;
    long long b = second;
    HRESULT hr = capture_->GetParameter(code, &a, &b);
    if (SUCCEEDED(hr)) {
        first = a;
        second = b;
    }
    return ToParameterResult(hr);
}

// Only the demultiplexer and the deinterlacer take private commands; another interface, or one not
// queried yet, is silently ignored. The command's result is not passed on.
void DirectShowFramework::CallPrivateCommand(FilterInterface which, int32_t a, int32_t b,
                                             int32_t c, int32_t d)
{
    if (which == FilterInterface::DemultiplexerCommands && demultiplexerCommands_) {
        demultiplexerCommands_->Command(a, b, c, d);
    } else if (which == FilterInterface::DeinterlacerControl && deinterlacer_) {
        deinterlacer_->Command(a, b, c, d);
    }
}

// GrabCurrentFrame depends on this: the sample grabber has a current buffer to copy only while it
// keeps samples.
void DirectShowFramework::SetBufferSamples(bool keep)
{
    if (grabber_) grabber_->SetBufferSamples(keep ? TRUE : FALSE);
}

namespace {

// The portable format blocks are laid out as the platform's structures.
namespace video_format = media::mpeg2_video_format;
// The block ends where the sequence header would begin, so offsetof is compared here, as sizeof
// would include the first element of that array. A layout that differs breaks the build instead of
// giving the decoder misplaced fields.
static_assert(video_format::kSize == offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
static_assert(video_format::kAvgTimePerFrame == offsetof(VIDEOINFOHEADER2, AvgTimePerFrame));
static_assert(video_format::kBitmapHeader == offsetof(VIDEOINFOHEADER2, bmiHeader));
static_assert(video_format::kProfile == offsetof(MPEG2VIDEOINFO, dwProfile));
static_assert(video_format::kLevel == offsetof(MPEG2VIDEOINFO, dwLevel));
// A WAVEFORMATEX of 18 bytes and the 22 bytes of MPEG fields make the 40 that MpegAudioFormat
// fills.
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);

constexpr int32_t kPictureWidth = 720;
constexpr int32_t kPictureHeight = 576;

}  // namespace

// Describes the stream in a media type, creates an output pin for it on the demultiplexer and maps
// the stream id to that pin. Needs the StreamMapping interface from QueryFilterInterface.
bool DirectShowFramework::CreateStreamPin(const std::string& name, StreamKind kind, int streamId)
{
    if (!streamMapping_) return false;
    AM_MEDIA_TYPE type{};
    std::vector<uint8_t> format;
    if (kind == StreamKind::MpegVideo) {
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
        type.formattype = FORMAT_MPEG2Video;
        format = media::Mpeg2VideoFormat(kPictureWidth, kPictureHeight);
    } else if (kind == StreamKind::MpegAudio) {
        type.majortype = MEDIATYPE_Audio;
        type.subtype = MEDIASUBTYPE_MPEG2_AUDIO;
        // The MPEG block begins with a WAVEFORMATEX whose size field announces the 22 bytes after
        // it, so the plain wave format type fits.
        type.formattype = FORMAT_WaveFormatEx;
        format = MpegAudioFormat();
    } else {
        type.majortype = MEDIATYPE_Audio;
        type.subtype = MEDIASUBTYPE_DOLBY_AC3;
        type.formattype = FORMAT_WaveFormatEx;
        // Fields not set below stay zero, among them cbSize, which says that nothing follows the
        // structure.
        WAVEFORMATEX ac3{};
        ac3.wFormatTag = 0x2000;  // WAVE_FORMAT_DOLBY_AC3
        ac3.nChannels = 2;
        ac3.nSamplesPerSec = 48000;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&ac3);
        format.assign(bytes, bytes + sizeof ac3);
    }
    type.bTemporalCompression = kind == StreamKind::MpegVideo;
    type.cbFormat = static_cast<ULONG>(format.size());
    // The type only borrows the bytes, so format has to stay alive and unchanged until
    // CreateOutputPin has returned.
    type.pbFormat = format.data();
    // CreateOutputPin wants a writable string, which is why a local copy is passed and not a
    // literal or c_str().
    std::wstring wideName = Widen(name);
    ComPtr<IPin> pin;
    if (!Succeeded(streamMapping_->CreateOutputPin(&type, wideName.data(), pin.Receive()))) {
        return false;
    }
    ComPtr<IMPEG2StreamIdMap> map;
    if (!Succeeded(pin->QueryInterface(IID_IMPEG2StreamIdMap, map.ReceiveVoid()))) return false;
    // Creating the pin is not enough: the demultiplexer sends it data only once a stream id is
    // mapped to it.
    return Succeeded(map->MapStreamId(static_cast<ULONG>(streamId), kProgramElementaryStream, 0, 0));
}

// Both settings belong before the renderer's input is connected, so this has to run ahead of the
// ConnectPins call that reaches it.
bool DirectShowFramework::SetUpMixingRenderer()
{
    // One stream through the mixer: the mixer is what deinterlaces.
    return rendererSetup_ && Succeeded(rendererSetup_->SetRenderingMode(VMR9Mode_Windowed)) &&
           Succeeded(rendererSetup_->SetNumberOfStreams(1));
}

void DirectShowFramework::SetRendererDeinterlacing(bool on)
{
    if (!rendererDeinterlace_) return;
    // Off: the fields are woven as they come, which is what a progressive picture wants.
    rendererDeinterlace_->SetDeinterlacePrefs(on ? DeinterlacePref9_NextBest
                                                 : DeinterlacePref9_Weave);
    // The stream number 0xFFFFFFFF addresses all streams of the renderer, and the null GUID turns
    // deinterlacing off. The parameter is not const, hence the cast.
    if (!on) rendererDeinterlace_->SetDeinterlaceMode(0xFFFFFFFF, const_cast<GUID*>(&GUID_NULL));
}

// Asks for the size with a null buffer first, then for the picture itself. The bytes are a packed
// bitmap, header first, the form EncodeRendererSnapshot takes.
std::optional<std::vector<uint8_t>> DirectShowFramework::RendererImage()
{
    if (!basicVideo_) return std::nullopt;
    long size = 0;
    if (!Succeeded(basicVideo_->GetCurrentImage(&size, nullptr)) || size <= 0 ||
        size > kMaxGrabbedBytes) {
        return std::nullopt;
    }
    std::vector<uint8_t> image(static_cast<size_t>(size));
    if (!Succeeded(basicVideo_->GetCurrentImage(&size, reinterpret_cast<long*>(image.data())))) {
        return std::nullopt;
    }
    // The second call may report another size. If 1000 bytes were allocated and 900 came back, the
    // vector shrinks to 900; a report of 1200 leaves it at 1000, and a negative one gives an empty
    // vector.
    image.resize(std::min(image.size(), static_cast<size_t>(std::max(size, 0L))));
    return image;
}

std::string DirectShowFramework::ErrorText(long code)
{
    // The framework's own errors are in quartz.dll's message table, the rest in the system's.
    char text[512] = {};
    // Loading as a data file gives access to the message table without running the library's code.
    // If it fails, the system's table is still searched.
    HMODULE quartz = ::LoadLibraryExA("quartz.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // No arguments are passed, so inserts such as %1 must be left as they are and not filled in.
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                  (quartz ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    DWORD length = ::FormatMessageA(flags, quartz, static_cast<DWORD>(code), 0, text,
                                    sizeof text, nullptr);
    if (quartz) ::FreeLibrary(quartz);
    std::string result(text, length);
    // Message texts commonly end in a full stop and a line break: "Access is denied." followed by
    // CR and LF becomes "Access is denied". A code without a text has length 0 and gives an empty
    // string.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
        result.pop_back();
    }
    return result;
}

// Returns the pins of a role's filter and keeps the matching references in listedPins_. Both lists
// grow together, and a pin that cannot be queried is left out of both, so an index into the result
// is also valid for ConnectPins until that role is listed or connected again.
std::vector<PinDescription> DirectShowFramework::ListPins(FilterRole role)
{
    auto& listed = listedPins_[static_cast<size_t>(role)];
    listed.clear();
    std::vector<PinDescription> pins;
    IBaseFilter* filter = Filter(role);
    ComPtr<IEnumPins> enumerator;
    if (!filter || FAILED(filter->EnumPins(enumerator.Receive()))) return pins;
    enumerator->Reset();
    for (;;) {
        ComPtr<IPin> pin;
        if (enumerator->Next(1, pin.Receive(), nullptr) != S_OK) break;
        PIN_INFO info{};
        if (FAILED(pin->QueryPinInfo(&info))) continue;
        // QueryPinInfo adds a reference to the filter it names; without this release the filter
        // would never be freed.
        if (info.pFilter) info.pFilter->Release();
        char name[kPinNameBytes] = {};
        ::WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, kPinNameBytes, nullptr, nullptr);
        // In a double-byte code page the name may need more bytes than there are, and the
        // conversion then leaves no terminator, so one is set here.
        name[kPinNameBytes - 1] = '\0';
        pins.push_back({info.dir == PINDIR_OUTPUT ? PinDirection::Output : PinDirection::Input,
                        name});
        listed.push_back(std::move(pin));
    }
    return pins;
}

// The indexes count all pins of a filter, inputs and outputs alike: with an input listed first and
// an output second, the output is 1. Both lists are emptied even on failure, so ListPins has to
// run again for both roles before another attempt. The graph's Connect may insert further filters
// between the two pins to make them fit.
bool DirectShowFramework::ConnectPins(FilterRole source, size_t outputIndex, FilterRole sink,
                                      size_t inputIndex)
{
    auto& outputs = listedPins_[static_cast<size_t>(source)];
    auto& inputs = listedPins_[static_cast<size_t>(sink)];
    bool connected = graph_ && outputIndex < outputs.size() && inputIndex < inputs.size() &&
                     Succeeded(graph_->Connect(outputs[outputIndex].Get(), inputs[inputIndex].Get()));
    outputs.clear();
    inputs.clear();
    return connected;
}

void DirectShowFramework::SetVideoWindowPosition(const VideoRectangle& r)
{
    if (videoWindow_) videoWindow_->SetWindowPosition(r.left, r.top, r.width, r.height);
}

// A zero handle detaches the video window from its owner, which belongs before the graph is
// released.
void DirectShowFramework::SetVideoWindowOwner(WindowHandle owner)
{
    if (videoWindow_) videoWindow_->put_Owner(static_cast<OAHWND>(owner));
}

// Mouse and keyboard messages that reach the video window are passed on to this window.
void DirectShowFramework::SetVideoWindowMessageDrain(WindowHandle drain)
{
    if (videoWindow_) videoWindow_->put_MessageDrain(static_cast<OAHWND>(drain));
}

// This replaces the whole style. As a child the window has no frame of its own and its position
// counts from the owner's client area.
void DirectShowFramework::SetVideoWindowChildStyle()
{
    if (videoWindow_) videoWindow_->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void DirectShowFramework::SetVideoWindowVisible(bool visible)
{
    if (videoWindow_) videoWindow_->put_Visible(visible ? kTrue : kFalse);
}

// The graph posts this message when events are waiting, with data as its lParam. The receiver then
// calls GetEvent until it returns nothing, as one message may stand for several events.
void DirectShowFramework::SetNotifyWindow(WindowHandle window, unsigned message,
                                          std::intptr_t data)
{
    if (mediaEventEx_) mediaEventEx_->SetNotifyWindow(static_cast<OAHWND>(window), message, data);
}

bool DirectShowFramework::Run()
{
    if (!mediaControl_) return false;
    if (Succeeded(mediaControl_->Run())) return true;
    // A filter that refused to start (the capture filter while the receiver is away) can leave
    // the filters paused before it as they are, while the graph counts itself stopped: its Stop
    // would pass them by, and the graph's release would wait forever to disconnect them.
    StopFiltersLeftStarted();
    return false;
}

// Speaks to the filters directly, because the graph already takes itself for stopped. The zero
// timeout asks for the state without waiting, and a filter still on its way to paused or running
// is stopped as well.
void DirectShowFramework::StopFiltersLeftStarted()
{
    ComPtr<IEnumFilters> enumerator;
    if (!graph_ || FAILED(graph_->EnumFilters(enumerator.Receive()))) return;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        if (enumerator->Next(1, filter.Receive(), nullptr) != S_OK) break;
        FILTER_STATE state = State_Stopped;
        if (SUCCEEDED(filter->GetState(0, &state)) && state != State_Stopped) filter->Stop();
    }
}

void DirectShowFramework::Pause()
{
    if (mediaControl_) mediaControl_->Pause();
}

void DirectShowFramework::Stop()
{
    if (mediaControl_) mediaControl_->Stop();
}

// Run and Pause can return before the filters have finished changing state; this waits for them,
// up to timeoutMs.
bool DirectShowFramework::WaitForState(int timeoutMs)
{
    OAFilterState state;
    // S_OK only once every filter is there; VFW_S_STATE_INTERMEDIATE when the time ran out.
    return mediaControl_ && mediaControl_->GetState(timeoutMs, &state) == S_OK;
}

std::optional<GraphEvent> DirectShowFramework::GetEvent()
{
    if (!mediaEvent_) return std::nullopt;
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    // With a timeout of 0 an empty queue fails at once instead of blocking the caller.
    if (FAILED(mediaEvent_->GetEvent(&code, &param1, &param2, 0))) return std::nullopt;
    return GraphEvent{code, param1, param2};
}

// Parameters can own strings or references, so each event from GetEvent has to be handed back here
// once it has been read.
void DirectShowFramework::FreeEventParams(const GraphEvent& event)
{
    if (mediaEvent_) mediaEvent_->FreeEventParams(event.code, event.param1, event.param2);
}

// The scale is hundredths of a decibel, from -10000 for silence to 0 for full volume.
bool DirectShowFramework::PutVolume(long volume)
{
    return basicAudio_ && SUCCEEDED(basicAudio_->put_Volume(volume));
}

bool DirectShowFramework::GetVolume(long& volume)
{
    LONG current = 0;
    if (!basicAudio_ || FAILED(basicAudio_->get_Volume(&current))) return false;
    volume = current;
    return true;
}

// Copies the sample grabber's latest frame with a description of its layout. A missing media type
// does not fail the grab: format stays None and SnapshotFrameGeometry assumes 576 lines, so 829440
// bytes give 829440 / 1152 = 720 pixels of width.
std::optional<GrabbedFrame> DirectShowFramework::GrabCurrentFrame()
{
    if (!grabber_) return std::nullopt;
    GrabbedFrame frame;
    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(grabber_->GetConnectedMediaType(&type))) {
        auto take = [&frame](FrameFormatBlock format, const RECT& source,
                             const BITMAPINFOHEADER& bitmap) {
            frame.type.format = format;
            frame.type.bitmapWidth = bitmap.biWidth;
            frame.type.bitmapHeight = bitmap.biHeight;
            frame.type.sourceLeft = source.left;
            frame.type.sourceRight = source.right;
        };
        // Deinterlacers connect with either format block.
        if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) &&
            type.pbFormat) {
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
            take(FrameFormatBlock::VideoInfo, info->rcSource, info->bmiHeader);
        } else if (type.formattype == FORMAT_VideoInfo2 &&
                   type.cbFormat >= sizeof(VIDEOINFOHEADER2) && type.pbFormat) {
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
            take(FrameFormatBlock::VideoInfo2, info->rcSource, info->bmiHeader);
        }
        frame.type.yuy2 = type.subtype == MEDIASUBTYPE_YUY2;
        // Comes after the fields are copied, since info points into the block freed here.
        FreeMediaType(type);
    }
    LONG size = 0;
    if (FAILED(grabber_->GetCurrentBuffer(&size, nullptr)) || size <= 0 ||
        size > kMaxGrabbedBytes) {
        return std::nullopt;
    }
    frame.bytes.resize(static_cast<size_t>(size));
    // The two calls may meet different samples. Unless the second reports exactly the size of the
    // first, the frame is dropped, so no partly filled buffer is returned.
    LONG copied = size;
    if (FAILED(grabber_->GetCurrentBuffer(&copied, reinterpret_cast<LONG*>(frame.bytes.data()))) ||
        copied != size) {
        return std::nullopt;
    }
    return frame;
}

// Counterpart of QueryFilterInterface: an interface added there needs a case here, or its
// reference keeps the filter alive after ReleaseFilter.
void DirectShowFramework::ReleaseFilterInterface(FilterInterface which)
{
    switch (which) {
        case FilterInterface::CaptureControl:
            capture_.Reset();
            break;
        case FilterInterface::DemultiplexerCommands:
            demultiplexerCommands_.Reset();
            break;
        case FilterInterface::DeinterlacerControl:
            deinterlacer_.Reset();
            break;
        case FilterInterface::Grabber:
            grabber_.Reset();
            break;
        case FilterInterface::BasicAudio:
            basicAudio_.Reset();
            break;
        case FilterInterface::StreamMapping:
            streamMapping_.Reset();
            break;
        case FilterInterface::RendererSetup:
            rendererSetup_.Reset();
            break;
        case FilterInterface::RendererDeinterlace:
            rendererDeinterlace_.Reset();
            break;
        case FilterInterface::BasicVideo:
            basicVideo_.Reset();
            break;
    }
}

void DirectShowFramework::ReleaseGraphInterface(GraphInterface which)
{
    switch (which) {
        case GraphInterface::VideoWindow:
            videoWindow_.Reset();
            break;
        case GraphInterface::MediaControl:
            mediaControl_.Reset();
            break;
        case GraphInterface::MediaEventEx:
            mediaEventEx_.Reset();
            break;
        case GraphInterface::MediaEvent:
            mediaEvent_.Reset();
            break;
    }
}

void DirectShowFramework::ReleaseGraph()
{
    // Pins left over from ListPins refer to their filters, so they are let go before the graph.
    for (auto& pins : listedPins_) pins.clear();
    graph_.Reset();
}

void DirectShowFramework::ReleaseFilter(FilterRole role)
{
    // Drops only this object's reference; a filter that was added lives on while the graph still
    // holds it.
    filters_[static_cast<size_t>(role)].Reset();
}

}  // namespace satlyx::viewer
