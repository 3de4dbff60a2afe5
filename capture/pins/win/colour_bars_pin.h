/*
 * Puts several COM interfaces on one pin object that shares a single identity and reference count.
 * The IUnknown methods forward to CapturePin, while QueryPinInterface adds the interfaces declared
 * here to those of the base pin. The compression calls are answered in place with E_NOTIMPL; the
 * others are implemented on top of the base pin's type, clock and picture size.
 */
#pragma once
// The "Video" pin: colour bars, and the capture-pin interfaces that capture applications ask a
// video capture pin for.

#include <strmif.h>

#include "capture/pins/win/capture_pin.h"

namespace satlyx::pins {

// Each interface base brings its own IUnknown, so a conversion from this class to IUnknown is
// ambiguous and has to name the path it takes.
class ColourBarsPin : public CapturePin,
                      public IAMStreamConfig,
                      public IKsPropertySet,
                      public IAMDroppedFrames,
                      public IAMStreamControl,
                      public IAMVideoCompression {
   public:
    ColourBarsPin(framework::BaseFilter* filter, PinSource& source,
                  const OutputPinDescription& description);

    // One override settles the IUnknown methods of all the interface bases; without these three
    // the class would stay abstract.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return CapturePin::QueryInterface(iid, object);
    }
    // Every interface pointer counts on the same object, so a reference taken through one may be
    // released through another.
    ULONG STDMETHODCALLTYPE AddRef() override { return CapturePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CapturePin::Release(); }

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    // The caller receives a newly allocated type and has to free it.
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
    // IKsPropertySet
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize,
                                  LPVOID data, DWORD dataSize) override;
    // Accepts a null data pointer when returned is given, to ask for the size first.
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize,
                                  LPVOID data, DWORD dataSize, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
    // IAMDroppedFrames
    HRESULT STDMETHODCALLTYPE GetNumDropped(LONG* count) override;
    // Derived from StreamTime, so it follows the clock and not the samples a peer really received.
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(LONG size, LONG* frames, LONG* copied) override;
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(LONG* size) override;
    // IAMStreamControl
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, WINBOOL sendExtra,
                                     DWORD cookie) override;
    // Overloads the eight-parameter GetInfo of IAMVideoCompression below; the two belong to
    // different interfaces and differ only in their parameters.
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;
    // IAMVideoCompression: nothing is compressed here.
    HRESULT STDMETHODCALLTYPE put_KeyFrameRate(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_KeyFrameRate(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_PFramesPerKeyFrame(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PFramesPerKeyFrame(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Quality(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Quality(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_WindowSize(DWORDLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowSize(DWORDLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInfo(LPWSTR, int*, LPWSTR, int*, LONG*, LONG*, double*,
                                      LONG*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OverrideKeyFrame(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OverrideFrameSize(LONG, LONG) override { return E_NOTIMPL; }

   protected:
    // The place to add a further interface: besides the base class list, it needs a branch here or
    // clients cannot obtain it.
    HRESULT QueryPinInterface(REFIID iid, void** object) override;
};

}  // namespace satlyx::pins
