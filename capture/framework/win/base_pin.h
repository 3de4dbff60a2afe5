#pragma once
// IPin common to input and output pins: connection state, media-type negotiation hooks and the
// pin's identity. A pin's reference count is its filter's.

#include <strmif.h>
#include <vfwmsgs.h>

#include <string>

#include "capture/framework/win/media_type.h"

namespace satlyx::framework {

class BaseFilter;

class BasePin : public IPin, public IQualityControl {
   public:
    BasePin(BaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction);
    virtual ~BasePin();
    BasePin(const BasePin&) = delete;
    BasePin& operator=(const BasePin&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;
    // IQualityControl: quality messages are not acted on.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // Media types the pin offers: S_OK, VFW_S_NO_MORE_ITEMS past the end, E_INVALIDARG below 0.
    virtual HRESULT GetMediaType(int position, MediaType& type) = 0;
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& type);

    // Called by the filter when it leaves or enters the stopped state.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    bool IsConnected() const { return connected_ != nullptr; }
    IPin* ConnectedPin() const { return connected_; }
    const MediaType& CurrentMediaType() const { return mediaType_; }
    const std::wstring& Name() const { return name_; }
    BaseFilter* Filter() const { return filter_; }

   protected:
    // Interfaces a derived pin adds; E_NOINTERFACE when none.
    virtual HRESULT QueryPinInterface(REFIID iid, void** object);
    // After a successful media-type agreement; failure undoes the connection.
    virtual HRESULT CompleteConnect(IPin* peer);
    // Releases what the connection held (allocator, peer interfaces).
    virtual void BreakConnect() {}

    BaseFilter* filter_;
    std::wstring name_;
    PIN_DIRECTION direction_;
    IPin* connected_ = nullptr;
    MediaType mediaType_;
};

}  // namespace satlyx::framework
