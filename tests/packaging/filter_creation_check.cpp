// Creates the installed capture filter by its class identifier, as a media application would, and
// prints the module COM loaded it from. Exit 0 when the filter and its parameter interface exist,
// 1 otherwise. Built for both widths: each finds only the filter registered for its own width.
#include <windows.h>

#include <strmif.h>

#include <cstdio>

#include "capture/filter/win/satlyx_capture_interface.h"

using satlyx::capture::com::CLSID_SATLYXCapture;
using satlyx::capture::com::IID_ISATLYXCapture;

namespace {

void PrintRegisteredModule() {
    wchar_t clsid[64] = {};
    StringFromGUID2(CLSID_SATLYXCapture, clsid, 64);
    wchar_t key[128];
    swprintf(key, 128, L"CLSID\\%ls\\InprocServer32", clsid);
    wchar_t path[MAX_PATH] = {};
    LONG size = sizeof(path);
    if (RegQueryValueW(HKEY_CLASSES_ROOT, key, path, &size) == ERROR_SUCCESS) {
        std::printf("module: %ls\n", path);
    }
}

}  // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int result = 1;
    IBaseFilter* filter = nullptr;
    HRESULT created = CoCreateInstance(CLSID_SATLYXCapture, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    if (SUCCEEDED(created)) {
        IUnknown* parameters = nullptr;
        if (SUCCEEDED(filter->QueryInterface(IID_ISATLYXCapture,
                                             reinterpret_cast<void**>(&parameters)))) {
            parameters->Release();
            result = 0;
        }
        filter->Release();
    }
    std::printf("%u-bit: CoCreateInstance 0x%08lx, %s\n", unsigned(sizeof(void*) * 8),
                static_cast<unsigned long>(created), result == 0 ? "created" : "not creatable");
    PrintRegisteredModule();
    CoUninitialize();
    return result;
}
