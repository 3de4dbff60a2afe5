/*
 * Implements the receiving end of a connection. An upstream pin calls ReceiveConnection, then
 * settles an allocator through GetAllocator and NotifyAllocator, and from then on delivers with
 * Receive, which passes the sample to OnReceive unless the pin is flushing or the filter is
 * stopped. BreakConnect drops the allocator, so a later connection negotiates afresh.
 */
#include "capture/framework/win/input_pin.h"

#include <uuids.h>

#include "capture/framework/win/base_filter.h"

namespace satlyx::framework {

InputPin::InputPin(BaseFilter* filter, const wchar_t* name) : BasePin(filter, name, PINDIR_INPUT) {}

HRESULT InputPin::QueryPinInterface(REFIID iid, void** object)
{
    if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
    return BasePin::QueryPinInterface(iid, object);
}

// Connecting starts at the output pin, which calls ReceiveConnection here.
HRESULT InputPin::Connect(IPin*, const AM_MEDIA_TYPE*)
{
    return E_UNEXPECTED;
}

HRESULT InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (!connector || !type) return E_POINTER;
    std::lock_guard lock(filter_->StateLock());
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (CheckMediaType(*type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = SetMediaType(*type);
    if (FAILED(hr)) return hr;
    connected_ = connector;
    connected_->AddRef();
    return CompleteConnect(connector);
}

void InputPin::BreakConnect()
{
    allocator_.Reset();
}

HRESULT InputPin::EndOfStream()
{
    return OnEndOfStream();
}

HRESULT InputPin::BeginFlush()
{
    flushing_ = true;
    return S_OK;
}

HRESULT InputPin::EndFlush()
{
    flushing_ = false;
    return S_OK;
}

HRESULT InputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator) return E_POINTER;
    // Created on first request and kept, so repeated calls return the same object until
    // NotifyAllocator replaces it or BreakConnect drops it.
    if (!allocator_) {
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IMemAllocator, allocator_.ReceiveVoid());
        if (FAILED(hr)) return hr;
    }
    *allocator = allocator_.Get();
    (*allocator)->AddRef();
    return S_OK;
}

HRESULT InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL)
{
    if (!allocator) return E_POINTER;
    allocator_ = ComPtr<IMemAllocator>(allocator);
    return S_OK;
}

HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

HRESULT InputPin::Receive(IMediaSample* sample)
{
    if (!sample) return E_POINTER;
    // S_FALSE tells the sender to stop delivering; it is not an error.
    if (flushing_) return S_FALSE;
    if (filter_->State() == State_Stopped) return VFW_E_WRONG_STATE;
    return OnReceive(sample);
}

HRESULT InputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed)
{
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    // Stops at the first result other than S_OK: if the second of three samples gives S_FALSE,
    // processed is 1 and S_FALSE is returned. A count of zero gives S_OK.
    HRESULT hr = S_OK;
    while (*processed < count && (hr = Receive(samples[*processed])) == S_OK) ++*processed;
    return hr;
}

// S_FALSE promises that Receive does not block, which binds each OnReceive override.
HRESULT InputPin::ReceiveCanBlock()
{
    return S_FALSE;
}

HRESULT InputPin::Active()
{
    return S_OK;
}

HRESULT InputPin::Inactive()
{
    return S_OK;
}

}  // namespace satlyx::framework
