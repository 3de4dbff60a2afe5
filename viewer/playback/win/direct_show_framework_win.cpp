#include "viewer/playback/win/direct_show_framework_win.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstring>
#include <string>

namespace satlyx::viewer {

namespace {

// Frames larger than this are not taken from the grabber.
constexpr LONG kMaxGrabbedBytes = 64L << 20;
constexpr DWORD kProgramElementaryStream = 1;  // MPEG2_PROGRAM_ELEMENTARY_STREAM
constexpr int kPinNameBytes = 128;
// The automation booleans of IVideoWindow.
constexpr long kTrue = -1;
constexpr long kFalse = 0;

std::wstring Widen(std::string_view text)
{
    return std::wstring(text.begin(), text.end());
}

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
    return ComStart::Failed;
}

void DirectShowFramework::UninitializeCom()
{
    ::CoUninitialize();
}

bool DirectShowFramework::CreateGraph()
{
    return SUCCEEDED(::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IGraphBuilder, graph_.ReceiveVoid()));
}

CreateResult DirectShowFramework::CreateFilter(FilterRole role, std::string_view classId)
{
    CLSID clsid;
    std::wstring text = Widen(classId);
    if (FAILED(::CLSIDFromString(text.c_str(), &clsid))) return CreateResult::Failed;
    auto& filter = filters_[static_cast<size_t>(role)];
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    filter.ReceiveVoid());
    if (SUCCEEDED(hr)) return CreateResult::Created;
    return hr == REGDB_E_CLASSNOTREG ? CreateResult::NotRegistered : CreateResult::Failed;
}

bool DirectShowFramework::AddFilter(FilterRole role)
{
    return graph_ && Filter(role) && SUCCEEDED(graph_->AddFilter(Filter(role), nullptr));
}

bool DirectShowFramework::QueryGraphInterface(GraphInterface which)
{
    if (!graph_) return false;
    switch (which) {
        case GraphInterface::VideoWindow:
            return SUCCEEDED(graph_->QueryInterface(IID_IVideoWindow, videoWindow_.ReceiveVoid()));
        case GraphInterface::MediaControl:
            return SUCCEEDED(
                graph_->QueryInterface(IID_IMediaControl, mediaControl_.ReceiveVoid()));
        case GraphInterface::MediaEventEx:
            return SUCCEEDED(
                graph_->QueryInterface(IID_IMediaEventEx, mediaEventEx_.ReceiveVoid()));
        case GraphInterface::MediaEvent:
            return SUCCEEDED(graph_->QueryInterface(IID_IMediaEvent, mediaEvent_.ReceiveVoid()));
    }
    return false;
}

bool DirectShowFramework::QueryFilterInterface(FilterRole role, FilterInterface which)
{
    IBaseFilter* filter = Filter(role);
    if (!filter) return false;
    switch (which) {
        case FilterInterface::CaptureControl:
            return SUCCEEDED(
                filter->QueryInterface(capture::com::IID_ISATLYXCapture, capture_.ReceiveVoid()));
        case FilterInterface::DemultiplexerCommands:
            return SUCCEEDED(
                filter->QueryInterface(IID_IPCLECommands, demultiplexerCommands_.ReceiveVoid()));
        case FilterInterface::DeinterlacerControl:
            return SUCCEEDED(filter->QueryInterface(IID_IDeInterlace, deinterlacer_.ReceiveVoid()));
        case FilterInterface::Grabber:
            return SUCCEEDED(filter->QueryInterface(IID_ISampleGrabber, grabber_.ReceiveVoid()));
        case FilterInterface::BasicAudio:
            return SUCCEEDED(filter->QueryInterface(IID_IBasicAudio, basicAudio_.ReceiveVoid()));
        case FilterInterface::StreamMapping:
            return SUCCEEDED(
                filter->QueryInterface(IID_IMpeg2Demultiplexer, streamMapping_.ReceiveVoid()));
    }
    return false;
}

namespace {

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
    if (SUCCEEDED(hr)) text.assign(buffer, ::strnlen(buffer, sizeof buffer));
    return ToParameterResult(hr);
}

ParameterResult DirectShowFramework::GetCaptureParameter(int code, int64_t& first,
                                                         int64_t& second)
{
    if (!capture_) return ParameterResult::OtherError;
    long long a = first;
    long long b = second;
    HRESULT hr = capture_->GetParameter(code, &a, &b);
    if (SUCCEEDED(hr)) {
        first = a;
        second = b;
    }
    return ToParameterResult(hr);
}

void DirectShowFramework::CallPrivateCommand(FilterInterface which, int32_t a, int32_t b,
                                             int32_t c, int32_t d)
{
    if (which == FilterInterface::DemultiplexerCommands && demultiplexerCommands_) {
        demultiplexerCommands_->Command(a, b, c, d);
    } else if (which == FilterInterface::DeinterlacerControl && deinterlacer_) {
        deinterlacer_->Command(a, b, c, d);
    }
}

void DirectShowFramework::SetBufferSamples(bool keep)
{
    if (grabber_) grabber_->SetBufferSamples(keep ? TRUE : FALSE);
}

void DirectShowFramework::SetGrabberYuy2()
{
    if (!grabber_) return;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_YUY2;
    type.formattype = FORMAT_VideoInfo;
    grabber_->SetMediaType(&type);
}

bool DirectShowFramework::CreateStreamPin(const std::string& name, StreamKind kind, int streamId)
{
    if (!streamMapping_) return false;
    AM_MEDIA_TYPE type{};
    MPEG2VIDEOINFO video{};
    MPEG1WAVEFORMAT audio{};
    WAVEFORMATEX ac3{};
    if (kind == StreamKind::MpegVideo) {
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
        type.formattype = FORMAT_MPEG2Video;
        video.hdr.bmiHeader.biSize = sizeof video.hdr.bmiHeader;
        video.hdr.bmiHeader.biWidth = 720;
        video.hdr.bmiHeader.biHeight = 576;
        video.hdr.dwPictAspectRatioX = 4;
        video.hdr.dwPictAspectRatioY = 3;
        type.cbFormat = sizeof video;
        type.pbFormat = reinterpret_cast<BYTE*>(&video);
    } else if (kind == StreamKind::MpegAudio) {
        type.majortype = MEDIATYPE_Audio;
        type.subtype = MEDIASUBTYPE_MPEG2_AUDIO;
        type.formattype = FORMAT_WaveFormatEx;
        audio.wfx.wFormatTag = WAVE_FORMAT_MPEG;
        audio.wfx.nChannels = 2;
        audio.wfx.nSamplesPerSec = 48000;
        audio.wfx.cbSize = sizeof audio - sizeof audio.wfx;
        audio.fwHeadLayer = ACM_MPEG_LAYER2;
        type.cbFormat = sizeof audio;
        type.pbFormat = reinterpret_cast<BYTE*>(&audio);
    } else {
        type.majortype = MEDIATYPE_Audio;
        type.subtype = MEDIASUBTYPE_DOLBY_AC3;
        type.formattype = FORMAT_WaveFormatEx;
        ac3.wFormatTag = 0x2000;  // WAVE_FORMAT_DOLBY_AC3
        ac3.nChannels = 2;
        ac3.nSamplesPerSec = 48000;
        type.cbFormat = sizeof ac3;
        type.pbFormat = reinterpret_cast<BYTE*>(&ac3);
    }
    std::wstring wideName = Widen(name);
    ComPtr<IPin> pin;
    if (FAILED(streamMapping_->CreateOutputPin(&type, wideName.data(), pin.Receive()))) {
        return false;
    }
    ComPtr<IMPEG2StreamIdMap> map;
    if (FAILED(pin->QueryInterface(IID_IMPEG2StreamIdMap, map.ReceiveVoid()))) return false;
    return SUCCEEDED(map->MapStreamId(static_cast<ULONG>(streamId), kProgramElementaryStream, 0, 0));
}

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
        if (info.pFilter) info.pFilter->Release();
        char name[kPinNameBytes] = {};
        ::WideCharToMultiByte(CP_ACP, 0, info.achName, -1, name, kPinNameBytes, nullptr, nullptr);
        name[kPinNameBytes - 1] = '\0';
        pins.push_back({info.dir == PINDIR_OUTPUT ? PinDirection::Output : PinDirection::Input,
                        name});
        listed.push_back(std::move(pin));
    }
    return pins;
}

bool DirectShowFramework::ConnectPins(FilterRole source, size_t outputIndex, FilterRole sink,
                                      size_t inputIndex)
{
    auto& outputs = listedPins_[static_cast<size_t>(source)];
    auto& inputs = listedPins_[static_cast<size_t>(sink)];
    bool connected = graph_ && outputIndex < outputs.size() && inputIndex < inputs.size() &&
                     SUCCEEDED(graph_->Connect(outputs[outputIndex].Get(), inputs[inputIndex].Get()));
    outputs.clear();
    inputs.clear();
    return connected;
}

void DirectShowFramework::SetVideoWindowPosition(const VideoRectangle& r)
{
    if (videoWindow_) videoWindow_->SetWindowPosition(r.left, r.top, r.width, r.height);
}

void DirectShowFramework::SetVideoWindowOwner(WindowHandle owner)
{
    if (videoWindow_) videoWindow_->put_Owner(static_cast<OAHWND>(owner));
}

void DirectShowFramework::SetVideoWindowMessageDrain(WindowHandle drain)
{
    if (videoWindow_) videoWindow_->put_MessageDrain(static_cast<OAHWND>(drain));
}

void DirectShowFramework::SetVideoWindowChildStyle()
{
    if (videoWindow_) videoWindow_->put_WindowStyle(WS_CHILD);
}

void DirectShowFramework::SetVideoWindowVisible(bool visible)
{
    if (videoWindow_) videoWindow_->put_Visible(visible ? kTrue : kFalse);
}

void DirectShowFramework::SetNotifyWindow(WindowHandle window, unsigned message,
                                          std::intptr_t data)
{
    if (mediaEventEx_) mediaEventEx_->SetNotifyWindow(static_cast<OAHWND>(window), message, data);
}

void DirectShowFramework::Run()
{
    if (mediaControl_) mediaControl_->Run();
}

void DirectShowFramework::Pause()
{
    if (mediaControl_) mediaControl_->Pause();
}

void DirectShowFramework::Stop()
{
    if (mediaControl_) mediaControl_->Stop();
}

void DirectShowFramework::WaitForState(int timeoutMs)
{
    OAFilterState state;
    if (mediaControl_) mediaControl_->GetState(timeoutMs, &state);
}

std::optional<GraphEvent> DirectShowFramework::GetEvent()
{
    if (!mediaEvent_) return std::nullopt;
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (FAILED(mediaEvent_->GetEvent(&code, &param1, &param2, 0))) return std::nullopt;
    return GraphEvent{code, param1, param2};
}

void DirectShowFramework::FreeEventParams(const GraphEvent& event)
{
    if (mediaEvent_) mediaEvent_->FreeEventParams(event.code, event.param1, event.param2);
}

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
        FreeMediaType(type);
    }
    LONG size = 0;
    if (FAILED(grabber_->GetCurrentBuffer(&size, nullptr)) || size <= 0 ||
        size > kMaxGrabbedBytes) {
        return std::nullopt;
    }
    frame.bytes.resize(static_cast<size_t>(size));
    LONG copied = size;
    if (FAILED(grabber_->GetCurrentBuffer(&copied, reinterpret_cast<LONG*>(frame.bytes.data()))) ||
        copied != size) {
        return std::nullopt;
    }
    return frame;
}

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
    for (auto& pins : listedPins_) pins.clear();
    graph_.Reset();
}

void DirectShowFramework::ReleaseFilter(FilterRole role)
{
    filters_[static_cast<size_t>(role)].Reset();
}

}  // namespace satlyx::viewer
