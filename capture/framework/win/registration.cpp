/*
 * Writes and removes the registry entries that make the module's COM classes and DirectShow
 * filters findable. RegisterServers walks the templates: it registers each class under CLSID, then
 * passes the entries that have a setup to the filter mapper. Removal runs the other way, mapper
 * entries first and class keys last. The first failure ends the walk, and entries already handled
 * stay as they are.
 */
#include "capture/framework/win/registration.h"

#include <uuids.h>

#include <string>

#include "capture/framework/win/com_ptr.h"
#include "capture/framework/win/module.h"

namespace satlyx::framework {
namespace {

std::wstring ClassKeyPath(const CLSID& clsid)
{
    // A GUID in braces is 38 characters plus the terminator, so 40 is enough.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // REG_SZ data is sized in bytes with its terminator: "Both" gives (4 + 1) * 2 = 10.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LONG rc =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    return HRESULT_FROM_WIN32(rc);
}

HRESULT WriteKey(const std::wstring& path, const wchar_t* valueName, const std::wstring& value)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    const HRESULT hr = SetStringValue(key, valueName, value);
    RegCloseKey(key);
    return hr;
}

}  // namespace

HRESULT RegisterComClass(const CLSID& clsid, const wchar_t* name, const std::wstring& modulePath)
{
    const std::wstring classKey = ClassKeyPath(clsid);
    // A null value name writes the key's default value.
    HRESULT hr = WriteKey(classKey, nullptr, name);
    if (SUCCEEDED(hr)) hr = WriteKey(classKey + L"\\InprocServer32", nullptr, modulePath);
    // Both lets the class be created directly in single-threaded and multithreaded apartments.
    if (SUCCEEDED(hr)) hr = WriteKey(classKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
    return hr;
}

HRESULT UnregisterComClass(const CLSID& clsid)
{
    const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKeyPath(clsid).c_str());
    // A key that is not there counts as removed, so unregistering twice succeeds.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT RegisterFilterSetup(const FilterSetup& setup, bool install)
{
    // Declared before the mapper, so it is destroyed after the mapper has been released.
    ComScope com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, mapper.ReceiveVoid());
    if (FAILED(hr)) return hr;
    if (!install) {
        hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsid);
        // Already gone is as good as removed.
        return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
    }
    REGFILTER2 filter{};
    // Version 1 selects the layout that uses cPins and rgPins.
    filter.dwVersion = 1;
    filter.dwMerit = setup.merit;
    filter.cPins = setup.pinCount;
    filter.rgPins = setup.pins;
    return mapper->RegisterFilter(*setup.clsid, setup.name, nullptr, &CLSID_LegacyAmFilterCategory,
                                  nullptr, &filter);
}

HRESULT RegisterServers(std::span<const FactoryTemplate> templates, bool install)
{
    ComScope com;
    const std::wstring path = ModulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    if (install) {
        for (const FactoryTemplate& entry : templates) {
            const HRESULT hr = RegisterComClass(*entry.clsid, entry.name, path);
            if (FAILED(hr)) return hr;
        }
    }
    for (const FactoryTemplate& entry : templates) {
        // A plain COM class has no filter setup and skips the mapper.
        if (!entry.setup) continue;
        const HRESULT hr = RegisterFilterSetup(*entry.setup, install);
        if (FAILED(hr)) return hr;
    }
    if (!install) {
        for (const FactoryTemplate& entry : templates) {
            const HRESULT hr = UnregisterComClass(*entry.clsid);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

}  // namespace satlyx::framework
