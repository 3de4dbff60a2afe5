#pragma once
// Self-registration of an in-process server: the COM class keys of every template, and the
// filter-mapper entries of the templates that are filters.

#include <span>

#include "capture/framework/win/class_factory.h"

namespace satlyx::framework {

// COM for the span of a registration: the caller may not have started it (regsvr32 does, a
// plain loader may not).
class ComScope {
   public:
    ComScope() : initialised_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope()
    {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

   private:
    bool initialised_;
};

// Registers (install) or removes the classes and filters of the templates. Filters go into
// the legacy filter category; removal takes the filters out before the classes.
HRESULT RegisterServers(std::span<const FactoryTemplate> templates, bool install);

// Registers or removes one filter in the legacy filter category through the filter mapper.
HRESULT RegisterFilterSetup(const FilterSetup& setup, bool install);

// HKEY_CLASSES_ROOT\CLSID\{clsid} with its InprocServer32 path and ThreadingModel "Both".
HRESULT RegisterComClass(const CLSID& clsid, const wchar_t* name, const std::wstring& modulePath);
HRESULT UnregisterComClass(const CLSID& clsid);

}  // namespace satlyx::framework
