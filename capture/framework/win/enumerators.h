/*
 * Declares two COM enumerators, one walking a filter's pins and the other a pin's media types.
 * Each pairs a vector with a position, so several enumerators over one source advance
 * independently. They differ in ownership: the pin list holds raw interface pointers, while the
 * media type list holds objects that free their own contents.
 */
#pragma once
// IEnumPins and IEnumMediaTypes over a snapshot taken when the enumerator is made.

#include <strmif.h>

#include <vector>

#include "capture/framework/win/media_type.h"
#include "capture/framework/win/unknown_object.h"

namespace satlyx::framework {

class BaseFilter;
class BasePin;

class PinEnumerator : public UnknownObject, public IEnumPins {
   public:
    explicit PinEnumerator(BaseFilter& filter);
    ~PinEnumerator() override;

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override;

   private:
    BaseFilter& filter_;
    std::vector<IPin*> pins_;  // each holds a reference
    size_t position_ = 0;
};

class MediaTypeEnumerator : public UnknownObject, public IEnumMediaTypes {
   public:
    // Keeps the pin (and so its filter) alive while it lives.
    explicit MediaTypeEnumerator(BasePin& pin);
    ~MediaTypeEnumerator() override;

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // OutputPin::TryTypesOf frees what it gets here with DeleteTaskMediaType, so an entry handed
    // out has to be a separate task memory copy and not a pointer into types_.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override;

   private:
    BasePin& pin_;
    std::vector<MediaType> types_;
    size_t position_ = 0;
};

HRESULT CreatePinEnumerator(BaseFilter& filter, IEnumPins** result);
HRESULT CreateMediaTypeEnumerator(BasePin& pin, IEnumMediaTypes** result);

}  // namespace satlyx::framework
