/*
 * Gives PlaybackGraph its DirectShow side while keeping the COM pointers private: callers name a
 * filter by role, a pin by index and an interface by a selector value, and get plain results back.
 * Filters and their pins sit in arrays indexed by FilterRole, with the interfaces taken from the
 * graph or a filter beside them. Failure codes meet in lastError_, which outlives the failing
 * call. Held pointers have to be released before UninitializeCom, since COM objects cannot be used
 * after it.
 */
#pragma once
// The media framework operations on DirectShow: the filter graph manager, filters created by
// class identifier, and the interfaces the playback graph takes from them.

// clang-format off
#include <windows.h>
#include <strmif.h>
#include <control.h>
#include <qedit.h>
#include <d3d9.h>
#include <vmr9.h>
// clang-format on

#include <array>
#include <vector>

#include "capture/filter/win/satlyx_capture_interface.h"
#include "capture/framework/win/com_ptr.h"
#include "viewer/playback/media_framework.h"
#include "viewer/playback/win/outside_interfaces_win.h"

namespace satlyx::viewer {

class DirectShowFramework : public MediaFramework {
   public:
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
    // The VMR-9 accepts its mode and stream count only while its pins are unconnected, so this
    // belongs before ConnectPins.
    bool SetUpMixingRenderer() override;
    void SetRendererDeinterlacing(bool on) override;
    std::optional<std::vector<uint8_t>> RendererImage() override;
    // Meaningful only right after a failure: a later success leaves the old code in place.
    long LastError() override { return lastError_; }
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
    // DirectShow event parameters can carry allocated strings or references, so an event from
    // GetEvent needs this call once, or they leak.
    void FreeEventParams(const GraphEvent& event) override;
    bool PutVolume(long volume) override;
    bool GetVolume(long& volume) override;
    std::optional<GrabbedFrame> GrabCurrentFrame() override;
    void ReleaseFilterInterface(FilterInterface which) override;
    void ReleaseGraphInterface(GraphInterface which) override;
    void ReleaseGraph() override;
    void ReleaseFilter(FilterRole role) override;

   private:
    template <typename T>
    using ComPtr = framework::ComPtr<T>;

    // Keeps a failure's HRESULT for LastError; true on success.
    bool Succeeded(HRESULT hr)
    {
        // Negative codes are stored; S_FALSE (1) counts as success and leaves lastError_ as it
        // was.
        if (FAILED(hr)) lastError_ = hr;
        return SUCCEEDED(hr);
    }

    // After a failed Run: every filter of the graph that is not stopped is stopped.
    void StopFiltersLeftStarted();

    // The raw pointer stays owned by filters_. The role is used as an index without a range check,
    // so it must lie below kFilterRoleCount.
    IBaseFilter* Filter(FilterRole role) const { return filters_[static_cast<size_t>(role)].Get(); }

    // Members are destroyed in reverse order of declaration, so the interfaces below go first,
    // then the pins and filters, and the graph manager last.
    ComPtr<IGraphBuilder> graph_;
    std::array<ComPtr<IBaseFilter>, kFilterRoleCount> filters_;
    std::array<std::vector<ComPtr<IPin>>, kFilterRoleCount> listedPins_;
    ComPtr<IVideoWindow> videoWindow_;
    ComPtr<IMediaControl> mediaControl_;
    ComPtr<IMediaEventEx> mediaEventEx_;
    ComPtr<IMediaEvent> mediaEvent_;
    ComPtr<capture::com::ISATLYXCapture> capture_;
    ComPtr<IPCLECommands> demultiplexerCommands_;
    ComPtr<IDeInterlace> deinterlacer_;
    ComPtr<ISampleGrabber> grabber_;
    ComPtr<IBasicAudio> basicAudio_;
    ComPtr<IMpeg2Demultiplexer> streamMapping_;
    ComPtr<IVMRFilterConfig9> rendererSetup_;
    ComPtr<IVMRDeinterlaceControl9> rendererDeinterlace_;
    ComPtr<IBasicVideo> basicVideo_;
    HRESULT lastError_ = S_OK;
};

}  // namespace satlyx::viewer
