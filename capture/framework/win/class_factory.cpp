/*
 * Finds the template for a requested class, wraps it in a class factory, and lets that factory
 * create objects through the template's function. CreateFromTemplate does the actual creation, so
 * objects made directly and through a factory follow the same rules on aggregation and references.
 */
#include "capture/framework/win/class_factory.h"

#include <new>

namespace satlyx::framework {
namespace {

class ClassFactory : public UnknownObject, public IClassFactory {
   public:
    explicit ClassFactory(const FactoryTemplate& entry) : UnknownObject(nullptr), entry_(entry) {}

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IClassFactory)
            return GetInterface(static_cast<IClassFactory*>(this), object);
        return UnknownObject::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        return CreateFromTemplate(entry_, outer, iid, object);
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // The qualified name selects the base's function; without it this method would call itself
        // without end.
        UnknownObject::LockServer(lock != FALSE);
        return S_OK;
    }

   private:
    // A reference, not a copy: the template table must outlive every factory made from it.
    const FactoryTemplate& entry_;
};

}  // namespace

HRESULT CreateFromTemplate(const FactoryTemplate& entry, IUnknown* outer, REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // An aggregating caller must take the inner object's own IUnknown.
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;

    HRESULT hr = S_OK;
    // The function may return null or an object with a failed result. Null without an error code
    // is taken as lack of memory.
    UnknownObject* created = entry.create(outer, &hr);
    if (!created) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // This temporary reference protects the object during the query. Releasing it destroys an
    // object whose setup or query failed, while on success the caller's interface reference
    // remains. The non-delegating calls count on the object itself instead of on an outer one.
    created->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = created->NonDelegatingQueryInterface(iid, object);
    created->NonDelegatingRelease();
    return hr;
}

HRESULT GetClassObjectFromTemplates(std::span<const FactoryTemplate> templates, REFCLSID clsid,
                                    REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // Checked before the search, so an unsupported interface gives E_NOINTERFACE even for a class
    // that is not in the table.
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    for (const FactoryTemplate& entry : templates) {
        if (*entry.clsid != clsid) continue;
        auto* factory = new (std::nothrow) ClassFactory(entry);
        if (!factory) return E_OUTOFMEMORY;
        factory->NonDelegatingAddRef();
        const HRESULT hr = factory->NonDelegatingQueryInterface(iid, object);
        factory->NonDelegatingRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadModule()
{
    // S_FALSE asks the system to keep the module loaded while objects are still alive.
    return UnknownObject::ActiveObjects() == 0 ? S_OK : S_FALSE;
}

}  // namespace satlyx::framework
