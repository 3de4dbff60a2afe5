#include <strmif.h>
#include <uuids.h>

#include "capture/filter/win/capture_filter_object.h"
#include "capture/filter/win/capture_property_page.h"
#include "capture/filter/win/filter_templates.h"
#include "capture/framework/win/com_ptr.h"
#include "capture/framework/win/registration.h"

namespace satlyx::capture::com {
namespace {

using framework::ComPtr;

// {65E8773D-8F56-11D0-A3B9-00A0C9223196}
constexpr GUID kCaptureDevicesCategory{
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr DWORD kMeritDoNotUse = 0x200000;
constexpr DWORD kMeritUnlikely = 0x400000;

const REGPINTYPES kPinType{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};

REGFILTERPINS OutputPin(const wchar_t* name)
{
    return {const_cast<LPWSTR>(name), FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &kPinType};
}

// The names the filter mapper lists; the filter's own pins are "Video", "Audio", "PS",
// "V_ES" and "A_ES".
const REGFILTERPINS kRegisteredPins[] = {OutputPin(L"Video"), OutputPin(L"Audio"),
                                         OutputPin(L"Output PS"), OutputPin(L"Output VPES"),
                                         OutputPin(L"Output APES")};

const framework::FilterSetup kFilterSetup{&CLSID_SATLYXCapture, kFilterName, kMeritDoNotUse, 5,
                                          kRegisteredPins};

const framework::FactoryTemplate kTemplates[] = {
    {kFilterName, &CLSID_SATLYXCapture, &CaptureFilter::CreateInstance, &kFilterSetup},
    {kPropertyPageName, &CLSID_SATLYXCapturePropertyPage, &CapturePropertyPage::CreateInstance,
     nullptr},
};

// The filter is listed among the video capture sources. It is no kernel-streaming proxy, so it
// is not registered among the capture devices; an entry an older version left there is removed
// with the others.
const GUID* const kExtraCategories[] = {&CLSID_VideoInputDeviceCategory};
const GUID* const kRemovedCategories[] = {&CLSID_VideoInputDeviceCategory,
                                          &kCaptureDevicesCategory};

// A filter object made outside any class factory, for the settings steps of registration.
ComPtr<ISATLYXCapture> CreateTemporaryFilter()
{
    HRESULT hr = S_OK;
    framework::UnknownObject* object = CaptureFilter::CreateInstance(nullptr, &hr);
    if (!object) return {};
    object->NonDelegatingAddRef();
    ComPtr<ISATLYXCapture> filter;
    object->NonDelegatingQueryInterface(IID_ISATLYXCapture, filter.ReceiveVoid());
    object->NonDelegatingRelease();
    return filter;
}

CaptureFilter& AsFilter(ISATLYXCapture* capture)
{
    return *static_cast<CaptureFilter*>(capture);
}

}  // namespace

const framework::FilterSetup& CaptureFilterSetup()
{
    return kFilterSetup;
}

std::span<const framework::FactoryTemplate> FactoryTemplates()
{
    return kTemplates;
}

HRESULT RegisterCaptureServer()
{
    framework::ComScope com;
    ComPtr<ISATLYXCapture> temporary = CreateTemporaryFilter();
    if (temporary) {
        // Stored values win over the defaults; a first registration stores the defaults.
        AsFilter(temporary.Get()).ResetReceiverTexts();
        AsFilter(temporary.Get()).ApplyStoredSettings();
    }

    HRESULT hr = framework::RegisterServers(kTemplates, true);
    if (FAILED(hr)) return hr;

    ComPtr<IFilterMapper2> mapper;
    hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          mapper.ReceiveVoid());
    if (FAILED(hr)) return hr;
    REGFILTER2 filter{};
    filter.dwVersion = 1;
    filter.dwMerit = kMeritUnlikely;
    filter.cPins = 5;
    filter.rgPins = kRegisteredPins;
    // The first failure is the result: a later success must not hide it.
    for (const GUID* category : kExtraCategories) {
        const HRESULT registered = mapper->RegisterFilter(CLSID_SATLYXCapture, kFilterName,
                                                          nullptr, category, kFilterName, &filter);
        if (SUCCEEDED(hr) && FAILED(registered)) hr = registered;
    }
    mapper.Reset();

    if (temporary) AsFilter(temporary.Get()).StoreSettings();
    return hr;
}

HRESULT UnregisterCaptureServer()
{
    framework::ComScope com;
    HRESULT hr = framework::RegisterServers(kTemplates, false);
    if (FAILED(hr)) return hr;

    ComPtr<IFilterMapper2> mapper;
    hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          mapper.ReceiveVoid());
    if (FAILED(hr)) return hr;
    // An entry already gone is as good as removed; the first real failure is the result.
    for (const GUID* category : kRemovedCategories) {
        HRESULT removed = mapper->UnregisterFilter(category, kFilterName, CLSID_SATLYXCapture);
        if (removed == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) removed = S_OK;
        if (SUCCEEDED(hr) && FAILED(removed)) hr = removed;
    }
    return hr;
}

}  // namespace satlyx::capture::com
