/*
 * Lets the tests reach the built module in two ways: directly through its exports, and through COM
 * once it is registered. CallExport loads the module on first use and looks the function up by
 * name; registration goes through it and must come before CreateCaptureFilter, which finds the
 * class by its CLSID. The remaining helpers turn registry values, GUIDs and filter parameters into
 * plain values for comparison.
 */
#include "tests/wine/capture/wine_test_support.h"

#include <vector>

namespace satlyx::wine_test {

std::wstring WindowsPath(const std::string& path)
{
    std::wstring result = path.starts_with("/") ? L"Z:" : L"";
    // "/tmp/a.dll" becomes "Z:\tmp\a.dll", while a relative path gets no drive. Each char is
    // widened by itself, so the path has to be ASCII.
    for (char c : path) result += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return result;
}

HMODULE CaptureModule()
{
    // The handle is kept for the whole run and never freed; a failed load is remembered as null as
    // well.
    static const HMODULE module = LoadLibraryW(WindowsPath(SATLYX_CAPTURE_MODULE).c_str());
    return module;
}

HRESULT CallExport(const char* name)
{
    const HMODULE module = CaptureModule();
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using Export = HRESULT(STDAPICALLTYPE*)();
    const auto function =
        reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!function) return E_NOINTERFACE;
    return function();
}

HRESULT RegisterCaptureModule()
{
    return CallExport("DllRegisterServer");
}

ComPtr<IUnknown> CreateCaptureFilter()
{
    ComPtr<IUnknown> filter;
    CoCreateInstance(CLSID_SATLYXCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                     filter.ReceiveVoid());
    return filter;
}

std::wstring ReadRegistryText(HKEY root, const std::wstring& path, const wchar_t* name)
{
    DWORD bytes = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS)
        return {};
    // The size is in bytes and includes the terminator: "abc" reports 8, which gives 5 characters
    // here, one of them spare.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    return text.data();
}

bool RegistryKeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring GuidText(const GUID& guid)
{
    // The braced form takes 38 characters plus the terminator.
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

HRESULT SetText(ISATLYXCapture& filter, int64_t code, const char* text)
{
    // Text travels as a pointer inside the integer argument, so it must stay valid during the
    // call.
    return filter.SetParameter(code, reinterpret_cast<int64_t>(text));
}

std::string GetText(ISATLYXCapture& filter, int64_t code)
{
    char text[264] = {};
    // The marker keeps a failed read distinct from an empty text.
    if (FAILED(filter.GetParameter(code, text, nullptr))) return "<failed>";
    return text;
}

int64_t GetNumber(ISATLYXCapture& filter, int64_t code)
{
    // The start value comes back when the filter writes nothing, so a failed read does not pass
    // for 0.
    int64_t value = -12345;
    filter.GetParameter(code, &value, nullptr);
    return value;
}

}  // namespace satlyx::wine_test
