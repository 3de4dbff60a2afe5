/*
 * Connects the platform-neutral pin logic to DirectShow. Connecting goes from the offered type
 * through CheckMediaType and SetMediaType to DecideBufferSize, which sizes the buffers from the
 * type set before it. While streaming, FillBuffer lets filler_ write into the sample's memory and
 * then copies the returned timing and flags onto the sample. The pin passes itself to filler_ as
 * its PinServices, which supply waiting, the clock and error reporting.
 */
#include "capture/pins/win/capture_pin.h"

#include <evcode.h>
#include <mmsystem.h>

#include <cstring>
#include <limits>
#include <string>

#include "capture/framework/win/base_filter.h"
#include "capture/pins/buffer_request.h"

namespace satlyx::pins {
namespace {

// Serves as the stop time of a segment with no known end.
constexpr REFERENCE_TIME kMaxReferenceTime = std::numeric_limits<REFERENCE_TIME>::max();

// Widens each char on its own without a code page, so names have to be plain ASCII.
std::wstring WideName(const char* name)
{
    return std::wstring(name, name + std::strlen(name));
}

}  // namespace

GUID ToWindowsGuid(const Guid& guid)
{
    GUID result{guid.data1, guid.data2, guid.data3, {}};
    for (size_t i = 0; i < 8; ++i) result.Data4[i] = guid.data4[i];
    return result;
}

framework::MediaType ToMediaType(const PinMediaType& offered)
{
    framework::MediaType type;
    AM_MEDIA_TYPE& t = type.Get();
    t.majortype = ToWindowsGuid(offered.major);
    t.subtype = ToWindowsGuid(offered.subtype);
    t.bFixedSizeSamples = offered.fixedSizeSamples;
    t.bTemporalCompression = offered.temporalCompression;
    t.lSampleSize = offered.sampleSize;
    type.SetFormat(ToWindowsGuid(offered.formatType), offered.format);
    return type;
}

// The wide name is a temporary that lives only until the base constructor returns. filler_
// receives *this while the pin is still being built.
CapturePin::CapturePin(framework::BaseFilter* filter, PinSource& source,
                       const OutputPinDescription& description)
    : SourceStreamPin(filter, WideName(description.name).c_str()),
      source_(source),
      filler_(description.kind, source, *this)
{
}

HRESULT CapturePin::GetMediaType(int position, framework::MediaType& type)
{
    if (position < 0) return E_INVALIDARG;
    // This is a success code, so a caller that lists types has to compare with S_OK; SUCCEEDED
    // would not end the list.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    type = ToMediaType(OfferedMediaType(Kind(), source_.PictureWidth(), source_.PictureHeight()));
    return S_OK;
}

HRESULT CapturePin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    const auto toGuid = [](const GUID& g) {
        Guid result{static_cast<uint32_t>(g.Data1), g.Data2, g.Data3, {}};
        for (size_t i = 0; i < 8; ++i) result.data4[i] = g.Data4[i];
        return result;
    };
    // A null format pointer gives an empty span whatever cbFormat says, so the check cannot read
    // through it.
    const std::span<const uint8_t> format(type.pbFormat, type.pbFormat ? type.cbFormat : 0);
    const bool accepted = AcceptsMediaType(Kind(), toGuid(type.majortype), toGuid(type.subtype),
                                           toGuid(type.formattype), format, source_.PictureWidth(),
                                           source_.PictureHeight());
    return accepted ? S_OK : E_FAIL;
}

HRESULT CapturePin::SetMediaType(const AM_MEDIA_TYPE& type)
{
    // Checked again here because the picture size may have changed since the peer asked; a refused
    // type never reaches the base class.
    if (CheckMediaType(type) != S_OK) return E_FAIL;
    return SourceStreamPin::SetMediaType(type);
}

HRESULT CapturePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request) return E_POINTER;
    const BufferRequest plan = DecideBuffers(Kind(), CurrentMediaType().Get().lSampleSize);
    request->cBuffers = plan.count;
    request->cbBuffer = plan.size;
    request->cbAlign = plan.alignment;
    request->cbPrefix = plan.prefix;
    ALLOCATOR_PROPERTIES granted{};
    const HRESULT hr = allocator->SetProperties(request, &granted);
    if (FAILED(hr)) return hr;
    // The allocator may grant other sizes than requested, so success of SetProperties alone is not
    // enough.
    return BufferGrantAcceptable(plan, granted.cbBuffer) ? S_OK : E_FAIL;
}

// Quality messages are acknowledged and ignored: a late renderer does not change what the pin
// produces.
HRESULT CapturePin::Notify(IBaseFilter*, Quality)
{
    return S_OK;
}

HRESULT CapturePin::FillBuffer(IMediaSample* sample)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_FAIL;
    const FilledSample filled = filler_.Fill(data, sample->GetSize());
    sample->SetActualDataLength(filled.dataLength);
    // An empty optional leaves that sample property untouched. The times are copied to locals
    // because SetTime takes non-const pointers.
    if (filled.sampleTime) {
        REFERENCE_TIME start = filled.sampleTime->start;
        REFERENCE_TIME end = filled.sampleTime->end;
        sample->SetTime(&start, &end);
    }
    if (filled.mediaTime) {
        LONGLONG start = filled.mediaTime->start;
        LONGLONG end = filled.mediaTime->end;
        sample->SetMediaTime(&start, &end);
    }
    if (filled.discontinuity) sample->SetDiscontinuity(*filled.discontinuity);
    // The program stream breaks only where the host moved it in time: what the downstream
    // filters still hold is of the old position and would play first (seconds of it).
    if (filled.discontinuity.value_or(false) && Kind() == PinKind::ProgramStream) {
        // The sample is still in this method and not yet with the peer, so the flush does not
        // discard it.
        FlushDownstream();
    }
    if (filled.preroll) sample->SetPreroll(*filled.preroll);
    if (filled.syncPoint) sample->SetSyncPoint(*filled.syncPoint);
    return filled.delivered ? S_OK : E_FAIL;
}

// An unconnected pin has nothing to flush. EndFlush must follow BeginFlush, or the peer would go
// on refusing samples; the new segment then starts at 0 at normal rate.
void CapturePin::FlushDownstream()
{
    IPin* peer = ConnectedPin();
    if (peer == nullptr) return;
    peer->BeginFlush();
    peer->EndFlush();
    peer->NewSegment(0, kMaxReferenceTime, 1.0);
}

void CapturePin::NotifyErrorAbort()
{
    filter_->NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
}

// Returns true when the time has passed and false when a stop was requested. The unsigned
// difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool CapturePin::Wait(uint32_t milliseconds)
{
    // Pumps this thread's messages like the shared pumping wait, but gives up as soon as the
    // filter stops the worker.
    const DWORD start = timeGetTime();
    while (!StopRequested() && timeGetTime() - start < milliseconds) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    }
    return !StopRequested();
}

// Wraps to 0 after about 49.7 days, so only the difference between two readings is meaningful.
uint32_t CapturePin::NowMs()
{
    return timeGetTime();
}

}  // namespace satlyx::pins
