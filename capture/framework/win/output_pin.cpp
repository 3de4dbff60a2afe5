/*
 * Drives a connection from the sending side. Connect picks candidate media types and hands each to
 * TryConnection, which records the peer, asks it to accept, then has CompleteConnect fetch its
 * IMemInputPin and agree on an allocator; a failure on the way undoes the attempt, so the next
 * candidate starts unconnected. Once connected, Active commits the allocator, GetDeliveryBuffer
 * takes samples from it and Deliver sends them through input_. End of stream travels through the
 * peer's IPin instead.
 */
#include "capture/framework/win/output_pin.h"

#include <uuids.h>

#include "capture/framework/win/base_filter.h"

namespace satlyx::framework {

OutputPin::OutputPin(BaseFilter* filter, const wchar_t* name) : BasePin(filter, name, PINDIR_OUTPUT)
{
}

HRESULT OutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type)
{
    if (!receiver) return E_POINTER;
    std::lock_guard lock(filter_->StateLock());
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (filter_->State() != State_Stopped) return VFW_E_NOT_STOPPED;

    PIN_DIRECTION peerDirection;
    if (FAILED(receiver->QueryDirection(&peerDirection)) || peerDirection != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;

    // A complete type is the one attempt made; a partial one becomes the pattern for the
    // enumerations below.
    if (type && !IsPartialType(*type)) return TryConnection(receiver, *type);

    // Our own types first, then the receiver's.
    ComPtr<IEnumMediaTypes> types;
    if (SUCCEEDED(EnumMediaTypes(types.Receive())) &&
        SUCCEEDED(TryTypesOf(types.Get(), receiver, type)))
        return S_OK;
    if (SUCCEEDED(receiver->EnumMediaTypes(types.Receive())) &&
        SUCCEEDED(TryTypesOf(types.Get(), receiver, type)))
        return S_OK;
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPin::TryTypesOf(IEnumMediaTypes* types, IPin* receiver, const AM_MEDIA_TYPE* pattern)
{
    AM_MEDIA_TYPE* candidate = nullptr;
    ULONG fetched = 0;
    // Each candidate is ours to free, whether it was skipped, refused or accepted. With three
    // types and the second accepted, two are fetched and freed and the third is not asked for.
    while (types->Next(1, &candidate, &fetched) == S_OK && fetched == 1) {
        const bool fits = !pattern || MatchesPartialType(*candidate, *pattern);
        const HRESULT hr = fits ? TryConnection(receiver, *candidate) : E_FAIL;
        DeleteTaskMediaType(candidate);
        if (SUCCEEDED(hr)) return hr;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPin::TryConnection(IPin* receiver, const AM_MEDIA_TYPE& type)
{
    if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    // Recorded before the peer is called, so the failure path below has exactly one reference to
    // release.
    connected_ = receiver;
    connected_->AddRef();
    HRESULT hr = SetMediaType(type);
    if (SUCCEEDED(hr)) hr = receiver->ReceiveConnection(this, &type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receiver);
        if (SUCCEEDED(hr)) return S_OK;
        // The peer has already accepted, so it must drop its side too.
        receiver->Disconnect();
    }
    // CompleteConnect may not have run; BreakConnect copes with an allocator and input that are
    // still null.
    BreakConnect();
    connected_->Release();
    connected_ = nullptr;
    mediaType_.Clear();
    return FAILED(hr) ? hr : E_FAIL;
}

HRESULT OutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*)
{
    return E_UNEXPECTED;
}

HRESULT OutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}
HRESULT OutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}
HRESULT OutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

HRESULT OutputPin::CompleteConnect(IPin* peer)
{
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, input_.ReceiveVoid())))
        return VFW_E_NO_TRANSPORT;
    return DecideAllocator();
}

void OutputPin::BreakConnect()
{
    if (allocator_) allocator_->Decommit();
    allocator_.Reset();
    input_.Reset();
}

HRESULT OutputPin::DecideAllocator()
{
    ALLOCATOR_PROPERTIES request{};
    input_->GetAllocatorRequirements(&request);
    // Alignment must be at least 1; a receiver that, like InputPin, leaves the request untouched
    // arrives here with 0.
    if (request.cbAlign == 0) request.cbAlign = 1;

    // The receiver's allocator first, then a memory allocator of our own.
    ComPtr<IMemAllocator> allocator;
    if (SUCCEEDED(input_->GetAllocator(allocator.Receive())) &&
        SUCCEEDED(UseAllocator(allocator.Get(), request)))
        return S_OK;
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IMemAllocator, allocator.ReceiveVoid());
    if (FAILED(hr)) return hr;
    return UseAllocator(allocator.Get(), request);
}

// The request comes by value, so what DecideBufferSize changes for the receiver's allocator does
// not carry over to the second attempt. allocator_ is set only once the peer has accepted the
// choice.
HRESULT OutputPin::UseAllocator(IMemAllocator* allocator, ALLOCATOR_PROPERTIES request)
{
    HRESULT hr = DecideBufferSize(allocator, &request);
    if (FAILED(hr)) return hr;
    hr = input_->NotifyAllocator(allocator, FALSE);
    if (FAILED(hr)) return hr;
    allocator_ = ComPtr<IMemAllocator>(allocator);
    return S_OK;
}

// Until this commit, GetDeliveryBuffer would get an error from the allocator instead of a sample.
HRESULT OutputPin::Active()
{
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->Commit();
}

HRESULT OutputPin::Inactive()
{
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->Decommit();
}

HRESULT OutputPin::GetDeliveryBuffer(IMediaSample** sample)
{
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->GetBuffer(sample, nullptr, nullptr, 0);
}

HRESULT OutputPin::Deliver(IMediaSample* sample)
{
    if (!input_) return VFW_E_NOT_CONNECTED;
    return input_->Receive(sample);
}

HRESULT OutputPin::DeliverEndOfStream()
{
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return connected_->EndOfStream();
}

}  // namespace satlyx::framework
