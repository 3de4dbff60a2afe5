#pragma once
// The module's class factory: each template names a class, its creation function and, for
// filters, the data the filter mapper registers. DllGetClassObject and DllCanUnloadNow serve a
// table of these.

#include <strmif.h>

#include <span>

#include "capture/framework/win/unknown_object.h"

namespace satlyx::framework {

// Registration data of one filter; the pins use the mapper's REGFILTERPINS layout.
struct FilterSetup {
    const CLSID* clsid;
    const wchar_t* name;
    DWORD merit;
    UINT pinCount;
    const REGFILTERPINS* pins;
};

// Creates an object with its outer unknown; sets *result on failure and returns null.
using CreateFunction = UnknownObject* (*)(IUnknown* outer, HRESULT* result);

struct FactoryTemplate {
    const wchar_t* name;
    const CLSID* clsid;
    CreateFunction create;
    const FilterSetup* setup;  // null for classes that are not filters
};

HRESULT GetClassObjectFromTemplates(std::span<const FactoryTemplate> templates, REFCLSID clsid,
                                    REFIID iid, void** object);
HRESULT CanUnloadModule();

// Creates an object of a template directly, as the class factory would.
HRESULT CreateFromTemplate(const FactoryTemplate& entry, IUnknown* outer, REFIID iid,
                           void** object);

}  // namespace satlyx::framework
