/*
 * Lists a filter's pins or a pin's media types as a snapshot taken on construction, then walks it
 * with a position. Later changes to the source do not alter a running enumeration, but a clone
 * takes a fresh snapshot and moves to the same position. Both kinds are created through one helper
 * that leaves the caller with a single reference.
 */
#include "capture/framework/win/enumerators.h"

#include <new>

#include "capture/framework/win/base_filter.h"
#include "capture/framework/win/base_pin.h"

namespace satlyx::framework {
namespace {

template <typename Enumerator, typename Interface, typename Source>
HRESULT MakeEnumerator(Source& source, Interface** result)
{
    if (!result) return E_POINTER;
    *result = nullptr;
    auto* enumerator = new (std::nothrow) Enumerator(source);
    if (!enumerator) return E_OUTOFMEMORY;
    // Held only during the query: if it fails, the release below destroys the enumerator; if it
    // succeeds, the reference in result keeps it alive.
    enumerator->NonDelegatingAddRef();
    const HRESULT hr = enumerator->NonDelegatingQueryInterface(__uuidof(Interface),
                                                               reinterpret_cast<void**>(result));
    enumerator->NonDelegatingRelease();
    return hr;
}

}  // namespace

HRESULT CreatePinEnumerator(BaseFilter& filter, IEnumPins** result)
{
    return MakeEnumerator<PinEnumerator>(filter, result);
}

HRESULT CreateMediaTypeEnumerator(BasePin& pin, IEnumMediaTypes** result)
{
    return MakeEnumerator<MediaTypeEnumerator>(pin, result);
}

PinEnumerator::PinEnumerator(BaseFilter& filter) : UnknownObject(nullptr), filter_(filter)
{
    // The filter's lock is held while the pins are copied, and each copied pointer gets its own
    // reference, returned in the destructor.
    std::lock_guard lock(filter.StateLock());
    for (int i = 0; i < filter.PinCount(); ++i) {
        IPin* pin = filter.PinAt(i);
        pin->AddRef();
        pins_.push_back(pin);
    }
}

PinEnumerator::~PinEnumerator()
{
    for (IPin* pin : pins_) pin->Release();
}

HRESULT PinEnumerator::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), object);
    return UnknownObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    if (!pins) return E_POINTER;
    // A caller asking for several pins must be able to learn how many arrived; for one pin the
    // return code is enough.
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && position_ < pins_.size()) {
        pins[n] = pins_[position_++];
        pins[n]->AddRef();
        ++n;
    }
    if (fetched) *fetched = n;
    // With 3 pins, position 2 and a count of 2, one pin is delivered, fetched is 1 and the result
    // is S_FALSE. A count of 0 gives S_OK.
    return n == count ? S_OK : S_FALSE;
}

HRESULT PinEnumerator::Skip(ULONG count)
{
    // Comparing with the remainder avoids overflow from a huge count; position_ never passes the
    // size, so the subtraction cannot wrap. Too large a skip moves to the end.
    if (pins_.size() - position_ < count) {
        position_ = pins_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT PinEnumerator::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT PinEnumerator::Clone(IEnumPins** clone)
{
    const HRESULT hr = MakeEnumerator<PinEnumerator>(filter_, clone);
    // If the filter now has fewer pins than the position, Skip stops at the end of the clone's
    // list.
    if (SUCCEEDED(hr)) (*clone)->Skip(static_cast<ULONG>(position_));
    return hr;
}

MediaTypeEnumerator::MediaTypeEnumerator(BasePin& pin) : UnknownObject(nullptr), pin_(pin)
{
    // Keeps the pin, and through it the filter, alive for the enumerator's lifetime, so that Clone
    // can ask it again.
    pin_.AddRef();
    for (int position = 0;; ++position) {
        MediaType type;
        // Any result but S_OK ends the list, an error as well as the regular end. A derived pin
        // must return something else at some position, or this loop does not finish.
        if (pin_.GetMediaType(position, type) != S_OK) break;
        types_.push_back(type);
    }
}

MediaTypeEnumerator::~MediaTypeEnumerator()
{
    pin_.Release();
}

HRESULT MediaTypeEnumerator::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IEnumMediaTypes)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), object);
    return UnknownObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && position_ < types_.size()) {
        types[n] = CreateTaskMediaType(types_[position_].Get());
        // The position advances only after a successful allocation, so a type that could not be
        // copied is offered again on the next call. The caller sees S_FALSE and the number
        // delivered so far.
        if (!types[n]) break;
        ++position_;
        ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG count)
{
    // Same remainder test as for pins: with 5 types at position 3, skipping 2 reaches the end with
    // S_OK, while skipping 3 ends there with S_FALSE.
    if (types_.size() - position_ < count) {
        position_ = types_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT MediaTypeEnumerator::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT MediaTypeEnumerator::Clone(IEnumMediaTypes** clone)
{
    // The pin is asked for its types again, so the clone can differ from this list if the pin's
    // offer has changed.
    const HRESULT hr = MakeEnumerator<MediaTypeEnumerator>(pin_, clone);
    if (SUCCEEDED(hr)) (*clone)->Skip(static_cast<ULONG>(position_));
    return hr;
}

}  // namespace satlyx::framework
