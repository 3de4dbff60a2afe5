#pragma once
// Shared pieces of the Windows test programs: the module under test, COM set-up and small
// helpers for parameters and registry checks.

#include <windows.h>

#include <string>

#include "capture/filter/win/satlyx_capture_interface.h"
#include "capture/framework/win/com_ptr.h"

namespace satlyx::wine_test {

using capture::com::CLSID_SATLYXCapture;
using capture::com::CLSID_SATLYXCapturePropertyPage;
using capture::com::IID_ISATLYXCapture;
using capture::com::ISATLYXCapture;
using framework::ComPtr;

// A Linux path as Wine's Windows side sees it (drive Z: maps the root).
std::wstring WindowsPath(const std::string& path);

// The built module, loaded once; its exports by name.
HMODULE CaptureModule();
HRESULT CallExport(const char* name);

// Registers the module in this Wine prefix (idempotent).
HRESULT RegisterCaptureModule();

ComPtr<IUnknown> CreateCaptureFilter();

// Reads one registry text value; empty when missing.
std::wstring ReadRegistryText(HKEY root, const std::wstring& path, const wchar_t* name);
bool RegistryKeyExists(HKEY root, const std::wstring& path);
std::wstring GuidText(const GUID& guid);

HRESULT SetText(ISATLYXCapture& filter, int64_t code, const char* text);
std::string GetText(ISATLYXCapture& filter, int64_t code);
int64_t GetNumber(ISATLYXCapture& filter, int64_t code);

}  // namespace satlyx::wine_test
