/*
 * Carries samples and connection questions between the framework's pins and the filter that owns
 * them. The pins decide little themselves: they ask the filter which types it takes or offers, and
 * hand it each sample and the end of the stream. A derived filter adds its pins in its
 * constructor, receives data in OnSample and sends results on through DeliverBytes. Connections,
 * flushes and the end of a decoder are written to the log on the way.
 */
#include "standin_filter.h"

#include <evcode.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "capture/framework/win/com_ptr.h"
#include "first_frame_log.h"
#include "standin_log.h"

namespace satlyx::standins {

// Keeps only the low byte of each character, which is enough for the plain ASCII names of pins.
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text) narrow.push_back(static_cast<char>(c));
    return narrow;
}

StandinInput::StandinInput(StandinFilter* owner, const wchar_t* name)
    : InputPin(owner, name), owner_(owner)
{
}

HRESULT StandinInput::GetMediaType(int position, framework::MediaType&)
{
    // An input proposes no types of its own; the success code VFW_S_NO_MORE_ITEMS ends the
    // enumeration at once.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT StandinInput::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    return owner_->AcceptInput(*this, type);
}

HRESULT StandinInput::CompleteConnect(IPin* peer)
{
    PIN_INFO info{};
    std::string peerClass = "?";
    if (SUCCEEDED(peer->QueryPinInfo(&info))) {
        CLSID clsid{};
        if (info.pFilter && SUCCEEDED(info.pFilter->GetClassID(&clsid))) {
            peerClass = ClassIdText(clsid);
        }
        // QueryPinInfo returns the filter with a reference added, which has to be released here or
        // the peer would never be freed.
        if (info.pFilter) info.pFilter->Release();
    }
    Log(owner_->Role() + " connect " + Narrow(Name()) + " from " + peerClass + " " +
        Narrow(info.achName));
    return S_OK;
}

HRESULT StandinInput::OnReceive(IMediaSample* sample)
{
    return owner_->OnSample(*this, sample);
}

HRESULT StandinInput::EndFlush()
{
    Log(owner_->Role() + " flush at " + std::to_string(UnixMilliseconds()));
    // Set before the base class ends the flush, so the mark is already there when new data
    // follows.
    if (owner_->Role() == "demultiplexer") FlushPending() = true;
    return InputPin::EndFlush();
}

HRESULT StandinInput::OnEndOfStream()
{
    return owner_->OnEndOfStream(*this);
}

StandinOutput::StandinOutput(StandinFilter* owner, const wchar_t* name)
    : OutputPin(owner, name), owner_(owner)
{
}

HRESULT StandinOutput::GetMediaType(int position, framework::MediaType& type)
{
    if (position < 0) return E_INVALIDARG;
    return owner_->OutputType(*this, position, type);
}

HRESULT StandinOutput::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    return owner_->AcceptOutput(*this, type);
}

HRESULT StandinOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The peer's wishes are raised where too small and never lowered: one buffer of 0 bytes
    // becomes four of 1048576 with the default OutputBufferSize.
    request->cBuffers = std::max<long>(request->cBuffers, 4);
    request->cbBuffer = std::max<long>(request->cbBuffer, owner_->OutputBufferSize());
    if (request->cbAlign <= 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant something other than what was asked, so the size it really gives
    // decides.
    return actual.cbBuffer < owner_->OutputBufferSize() ? E_FAIL : S_OK;
}

HRESULT StandinOutput::QueryPinInterface(REFIID iid, void** object)
{
    // The filter is asked first and can thus replace an interface of the base pin; its default
    // E_NOINTERFACE leads on to the base.
    HRESULT hr = owner_->OutputPinInterface(*this, iid, object);
    if (SUCCEEDED(hr)) return hr;
    return OutputPin::QueryPinInterface(iid, object);
}

StandinFilter::StandinFilter(const wchar_t* name, IUnknown* outer, const CLSID& clsid,
                             std::string role)
    : BaseFilter(name, outer, clsid), role_(std::move(role))
{
}

HRESULT StandinFilter::OutputType(StandinOutput&, int position, framework::MediaType& type)
{
    if (position > 0 || !firstInput_ || !firstInput_->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    type = firstInput_->CurrentMediaType();
    return S_OK;
}

HRESULT StandinFilter::DeliverBytes(StandinOutput& pin, const uint8_t* bytes, size_t size,
                                    const REFERENCE_TIME* start, const REFERENCE_TIME* stop)
{
    // S_FALSE marks a sample dropped here, before it reached the peer.
    if (!pin.IsConnected() || State() == State_Stopped) return S_FALSE;
    framework::ComPtr<IMediaSample> sample;
    if (FAILED(pin.GetDeliveryBuffer(sample.Receive()))) return S_FALSE;
    BYTE* target = nullptr;
    if (FAILED(sample->GetPointer(&target))) return S_FALSE;
    // Bytes beyond the size of the allocator's buffer are cut off, so the copy cannot run past its
    // end.
    size = std::min<size_t>(size, static_cast<size_t>(sample->GetSize()));
    std::memcpy(target, bytes, size);
    sample->SetActualDataLength(static_cast<long>(size));
    REFERENCE_TIME times[2] = {start ? *start : 0, stop ? *stop : 0};
    // Samples are reused by the allocator, so the times are set even when there are none: null
    // clears those of an earlier use. A stop without a start is left out.
    sample->SetTime(start ? &times[0] : nullptr, start && stop ? &times[1] : nullptr);
    return pin.Deliver(sample.Get());
}

StandinInput* StandinFilter::AddInput(const wchar_t* name)
{
    auto pin = std::make_unique<StandinInput>(this, name);
    StandinInput* raw = pin.get();
    AddPin(std::move(pin));
    // The first input added stays the one whose type OutputType offers, so the order of AddInput
    // calls matters.
    if (!firstInput_) firstInput_ = raw;
    return raw;
}

StandinOutput* StandinFilter::AddOutput(const wchar_t* name)
{
    auto pin = std::make_unique<StandinOutput>(this, name);
    StandinOutput* raw = pin.get();
    AddPin(std::move(pin));
    return raw;
}

void StandinFilter::DecoderEnded(StandinOutput& output, bool clean, DWORD code)
{
    if (clean) {
        Log(role_ + " end of stream");
        output.DeliverEndOfStream();
        return;
    }
    Log(role_ + " ffmpeg ended with code " + std::to_string(code));
    NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
}

}  // namespace satlyx::standins
