/*
 * Answers the questions capture applications put to a video capture pin, mostly from fixed values
 * or from state the base class already holds. QueryPinInterface hands out the extra interfaces,
 * and the format calls go back to the base pin's GetMediaType and CheckMediaType, so both ways of
 * negotiating agree. Frame statistics are worked out from the stream clock and picture size on
 * request, with no counters kept. Operations the pin does not offer return E_NOTIMPL.
 */
#include "capture/pins/win/colour_bars_pin.h"

#include <uuids.h>

#include <cstring>

#include "capture/framework/win/media_type.h"
#include "capture/framework/win/unknown_object.h"

namespace satlyx::pins {
namespace {

constexpr GUID kPinPropertySet{
    0x9B00F101, 0x1567, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
constexpr GUID kCapturePinCategory{
    0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr DWORD kPinCategoryProperty = 0;
constexpr DWORD kSupportGet = 1;
constexpr HRESULT kPropertyIdUnsupported = static_cast<HRESULT>(0x80070490);

}  // namespace

ColourBarsPin::ColourBarsPin(framework::BaseFilter* filter, PinSource& source,
                             const OutputPinDescription& description)
    : CapturePin(filter, source, description)
{
}

// Each cast selects the part of the object that carries that interface's own method table; passing
// plain this would give the caller the wrong one. Other ids go to the base pin.
HRESULT ColourBarsPin::QueryPinInterface(REFIID iid, void** object)
{
    using framework::GetInterface;
    if (iid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig*>(this), object);
    if (iid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), object);
    if (iid == IID_IAMDroppedFrames)
        return GetInterface(static_cast<IAMDroppedFrames*>(this), object);
    if (iid == IID_IAMStreamControl)
        return GetInterface(static_cast<IAMStreamControl*>(this), object);
    if (iid == IID_IAMVideoCompression)
        return GetInterface(static_cast<IAMVideoCompression*>(this), object);
    return CapturePin::QueryPinInterface(iid, object);
}

HRESULT ColourBarsPin::SetFormat(AM_MEDIA_TYPE* type)
{
    // Only the one format the pin produces is accepted; nothing is stored.
    if (!type) return E_INVALIDARG;
    // Turns the base check's E_FAIL into E_INVALIDARG.
    return CheckMediaType(*type) == S_OK ? S_OK : E_INVALIDARG;
}

// On success the caller owns both the block and the format data it points to, and must free both.
HRESULT ColourBarsPin::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type) return E_POINTER;
    auto* block = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!block) return E_OUTOFMEMORY;
    // Zeroed so that the block holds no stray format pointer before the copy.
    std::memset(block, 0, sizeof(AM_MEDIA_TYPE));
    framework::MediaType offered;
    HRESULT hr = GetMediaType(0, offered);
    if (hr == S_OK) hr = framework::CopyMediaType(*block, offered.Get());
    if (FAILED(hr)) {
        CoTaskMemFree(block);
        *type = nullptr;
        return hr;
    }
    *type = block;
    return S_OK;
}

HRESULT ColourBarsPin::GetNumberOfCapabilities(int* count, int* size)
{
    // With zero capabilities reported, a caller has no valid index to pass to GetStreamCaps.
    if (!count || !size) return E_POINTER;
    *count = 0;
    *size = 0;
    return S_OK;
}

HRESULT ColourBarsPin::GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*)
{
    return E_NOTIMPL;
}

HRESULT ColourBarsPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    return E_NOTIMPL;
}

HRESULT ColourBarsPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataSize,
                           DWORD* returned)
{
    if (set != kPinPropertySet) return E_FAIL;
    if (id != kPinCategoryProperty) return kPropertyIdUnsupported;
    // Either pointer may be null, but not both: a call without data only asks for the size, 16
    // bytes for a GUID.
    if (!data && !returned) return E_POINTER;
    if (returned) *returned = sizeof(GUID);
    if (!data) return S_OK;
    // The needed size has already been stored in returned, so a caller with too small a buffer can
    // still learn it.
    if (dataSize < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = kCapturePinCategory;
    return S_OK;
}

HRESULT ColourBarsPin::QuerySupported(REFGUID, DWORD, DWORD* support)
{
    if (!support) return E_FAIL;
    *support = kSupportGet;
    return S_OK;
}

HRESULT ColourBarsPin::GetNumDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

// Whole frame durations elapsed on the colour-bar clock: a time of 1000000 with frames of 400000
// would give 2.
HRESULT ColourBarsPin::GetNumNotDropped(LONG* count)
{
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(static_cast<uint32_t>(StreamTime() / kFrameDuration));
    return S_OK;
}

HRESULT ColourBarsPin::GetDroppedInfo(LONG, LONG*, LONG*)
{
    return E_NOTIMPL;
}

// Two bytes per pixel, so a 720 x 576 picture gives 829440.
HRESULT ColourBarsPin::GetAverageFrameSize(LONG* size)
{
    if (!size) return E_POINTER;
    *size = source_.PictureWidth() * source_.PictureHeight() * 2;
    return S_OK;
}

HRESULT ColourBarsPin::StartAt(const REFERENCE_TIME*, DWORD)
{
    return E_NOTIMPL;
}

HRESULT ColourBarsPin::StopAt(const REFERENCE_TIME*, WINBOOL, DWORD)
{
    return E_NOTIMPL;
}

HRESULT ColourBarsPin::GetInfo(AM_STREAM_INFO*)
{
    return E_NOTIMPL;
}

}  // namespace satlyx::pins
