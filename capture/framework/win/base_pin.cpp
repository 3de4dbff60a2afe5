/*
 * Holds one end of a connection and answers the graph's questions about it, with the filter's lock
 * guarding disconnection and the connected media type. References to a pin are counted on its
 * filter, so holding a pin keeps the whole filter alive. Derived pins decide which media types are
 * acceptable and add interfaces or connection resources through the virtual hooks.
 */
#include "capture/framework/win/base_pin.h"

#include <cwchar>

#include "capture/framework/win/base_filter.h"
#include "capture/framework/win/enumerators.h"

namespace satlyx::framework {

BasePin::BasePin(BaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction)
    : filter_(filter), name_(name ? name : L""), direction_(direction)
{
}

// Releases the peer if the pin is destroyed while still connected.
BasePin::~BasePin()
{
    if (connected_) connected_->Release();
}

// The pin answers IUnknown with itself, not with its filter, so the two remain distinct COM
// objects although they share a count.
HRESULT BasePin::QueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), object);
    if (iid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), object);
    const HRESULT hr = QueryPinInterface(iid, object);
    // Any result of the hook other than E_NOINTERFACE, failures included, goes to the caller
    // unchanged.
    if (hr != E_NOINTERFACE) return hr;
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG BasePin::AddRef()
{
    return filter_->Owner()->AddRef();
}

ULONG BasePin::Release()
{
    return filter_->Owner()->Release();
}

HRESULT BasePin::QueryPinInterface(REFIID, void** object)
{
    *object = nullptr;
    return E_NOINTERFACE;
}

// Allowed only while the filter is stopped; an unconnected pin gives S_FALSE.
HRESULT BasePin::Disconnect()
{
    std::lock_guard lock(filter_->StateLock());
    if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!connected_) return S_FALSE;
    // Runs while connected_ is still set, so a derived pin can use its peer for cleaning up.
    BreakConnect();
    connected_->Release();
    connected_ = nullptr;
    mediaType_.Clear();
    return S_OK;
}

HRESULT BasePin::ConnectedTo(IPin** pin)
{
    // The output is written even when unconnected, so the caller finds null along with the error.
    if (!pin) return E_POINTER;
    *pin = connected_;
    if (!connected_) return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
}

HRESULT BasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type) return E_POINTER;
    std::lock_guard lock(filter_->StateLock());
    // An unconnected pin still fills the output with an empty type, with the two sample fields set
    // explicitly, before it reports the error.
    if (!connected_) {
        *type = MediaType().Get();
        type->lSampleSize = 0;
        type->bFixedSizeSamples = FALSE;
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(*type, mediaType_.Get());
}

HRESULT BasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    // The caller owns this reference and must release pFilter.
    filter_->AddRef();
    std::wcsncpy(info->achName, name_.c_str(), MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = L'\0';
    info->dir = direction_;
    return S_OK;
}

HRESULT BasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT BasePin::QueryId(LPWSTR* id)
{
    if (!id) return E_POINTER;
    // Room for the closing null is included: a 3-character name takes (3 + 1) * 2 = 8 bytes. The
    // caller frees the block with CoTaskMemFree.
    const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::wmemcpy(*id, name_.c_str(), name_.size() + 1);
    return S_OK;
}

HRESULT BasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type) return E_POINTER;
    // Everything but S_OK becomes S_FALSE, so an error from the check reads as a plain refusal.
    return CheckMediaType(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT BasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    return CreateMediaTypeEnumerator(*this, types);
}

HRESULT BasePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT BasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

HRESULT BasePin::Notify(IBaseFilter*, Quality)
{
    return S_OK;
}

HRESULT BasePin::SetSink(IQualityControl*)
{
    return S_OK;
}

HRESULT BasePin::SetMediaType(const AM_MEDIA_TYPE& type)
{
    mediaType_ = MediaType(type);
    return S_OK;
}

HRESULT BasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

}  // namespace satlyx::framework
