#pragma once
// The COM output pin of the capture filter: one of the five pin kinds, its media type, buffer
// decision and the worker's sample filling (colour bars, empty samples, programme blocks).

#include "capture/framework/win/source_stream_pin.h"
#include "capture/pins/sample_filler.h"

namespace satlyx::pins {

GUID ToWindowsGuid(const Guid& guid);
// The pin's offered type as an AM_MEDIA_TYPE.
framework::MediaType ToMediaType(const PinMediaType& type);

class CapturePin : public framework::SourceStreamPin, private PinServices {
   public:
    CapturePin(framework::BaseFilter* filter, PinSource& source,
               const OutputPinDescription& description);

    HRESULT GetMediaType(int position, framework::MediaType& type) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

    PinKind Kind() const { return filler_.Kind(); }
    // The colour-bar clock in 100 ns units.
    int64_t StreamTime() const { return filler_.StreamTime(); }

   protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    void OnWorkerStart() override { filler_.OnWorkerStart(); }
    void OnWorkerEnd() override { filler_.OnWorkerEnd(); }

    PinSource& source_;

   private:
    void FlushDownstream();
    void NotifyErrorAbort() override;
    bool Wait(uint32_t milliseconds) override;
    uint32_t NowMs() override;

    PinSampleFiller filler_;
};

}  // namespace satlyx::pins
