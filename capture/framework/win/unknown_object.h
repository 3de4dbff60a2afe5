#pragma once
// Reference counting and aggregation for our COM objects: each object answers its own
// interfaces through NonDelegatingQueryInterface and forwards IUnknown calls to its owner (the
// outer unknown when aggregated, else itself).

#include <unknwn.h>

#include <atomic>

namespace satlyx::framework {

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class UnknownObject : public INonDelegatingUnknown {
   public:
    explicit UnknownObject(IUnknown* outer);
    virtual ~UnknownObject();
    UnknownObject(const UnknownObject&) = delete;
    UnknownObject& operator=(const UnknownObject&) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // Where IUnknown calls go: the outer unknown, or this object's own non-delegating side.
    IUnknown* Owner() const { return owner_; }

    // Live objects and server locks of the module, for DllCanUnloadNow.
    static long ActiveObjects();
    static void LockServer(bool lock);

   private:
    std::atomic<ULONG> references_{0};
    IUnknown* owner_;
};

// Hands out an interface pointer with a new reference.
HRESULT GetInterface(IUnknown* unknown, void** object);

}  // namespace satlyx::framework

// The delegating IUnknown of a class that derives from UnknownObject and COM interfaces.
#define SATLYX_DELEGATING_UNKNOWN                                                \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override \
    {                                                                            \
        return Owner()->QueryInterface(iid, object);                             \
    }                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override                                    \
    {                                                                            \
        return Owner()->AddRef();                                                \
    }                                                                            \
    ULONG STDMETHODCALLTYPE Release() override                                   \
    {                                                                            \
        return Owner()->Release();                                               \
    }
