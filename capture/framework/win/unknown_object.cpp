/*
 * Implements the object's own reference count and the module-wide counts behind ActiveObjects. The
 * count starts at zero, so a creator has to take the first reference itself.
 */
#include "capture/framework/win/unknown_object.h"

namespace satlyx::framework {
namespace {

std::atomic<long> activeObjects{0};
std::atomic<long> serverLocks{0};

}  // namespace

UnknownObject::UnknownObject(IUnknown* outer)
    // The non-delegating side has IUnknown's slot layout, so it can stand for IUnknown.
    : owner_(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)))
{
    ++activeObjects;
}

UnknownObject::~UnknownObject()
{
    --activeObjects;
}

HRESULT UnknownObject::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
        *object = static_cast<INonDelegatingUnknown*>(this);
        // The pointer handed out is the non-delegating side, so the reference goes to this
        // object's own count and not to an outer object's.
        NonDelegatingAddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG UnknownObject::NonDelegatingAddRef()
{
    return ++references_;
}

ULONG UnknownObject::NonDelegatingRelease()
{
    const ULONG left = --references_;
    if (left == 0) {
        // Guards against a release from inside the destructor deleting twice.
        references_ = 1;
        delete this;
    }
    // The local copy is returned because the members are gone after the delete.
    return left;
}

long UnknownObject::ActiveObjects()
{
    return activeObjects + serverLocks;
}

void UnknownObject::LockServer(bool lock)
{
    if (lock)
        ++serverLocks;
    else
        --serverLocks;
}

HRESULT GetInterface(IUnknown* unknown, void** object)
{
    if (!object) return E_POINTER;
    *object = unknown;
    // Counting through the pointer itself lets a delegating interface charge its owner.
    unknown->AddRef();
    return S_OK;
}

}  // namespace satlyx::framework
