// Stand-ins that hand every sample on unchanged: the deinterlacer (its private call logged) and
// the sample grabber (keeps a copy of the last sample when told to).

#include <qedit.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "capture/framework/win/media_type.h"
#include "standin_classes.h"
#include "standin_filter.h"
#include "standin_log.h"
#include "viewer/playback/win/outside_interfaces_win.h"

namespace satlyx::standins {

namespace {

// Copies the sample's bytes and times into a new sample from the output pin's allocator, by way of
// DeliverBytes, so the incoming sample itself goes no further. The result of the delivery is not
// handed back: the answer is S_OK even when the output is unconnected or stopped, and the sender
// upstream carries on.
HRESULT PassOn(StandinFilter& filter, StandinOutput& output, IMediaSample* sample)
{
    BYTE* bytes = nullptr;
    if (FAILED(sample->GetPointer(&bytes))) return S_OK;
    long length = sample->GetActualDataLength();
    // The decoder's times go on to the renderer, which shows the pictures by them.
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    // GetTime has three outcomes here. S_OK gives both times; a success code other than S_OK
    // (VFW_S_NO_STOP_TIME) means only the start is valid, so the stop goes on as null; a failure
    // means the sample has no times and both are null. A negative length becomes 0 before the
    // cast, which would otherwise turn it into a huge size.
    filter.DeliverBytes(output, bytes, static_cast<size_t>(std::max(length, 0L)),
                        SUCCEEDED(timed) ? &start : nullptr, timed == S_OK ? &stop : nullptr);
    return S_OK;
}

class DeinterlacerStandin : public StandinFilter, public viewer::IDeInterlace {
   public:
    explicit DeinterlacerStandin(IUnknown* outer)
        : StandinFilter(L"Deinterlacer stand-in", outer, kOutsideDeinterlacer, "deinterlacer")
    {
        AddInput(L"Input");
        // With no OutputType of its own, this filter offers on its output the type its input is
        // connected with, so the input has to be connected first.
        output_ = AddOutput(L"Output");
    }

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        // The private interface is answered here and everything else by the base. The cast picks
        // the IDeInterlace part of the object, which lies at another address than the filter part.
        if (iid == viewer::IID_IDeInterlace) {
            return framework::GetInterface(static_cast<viewer::IDeInterlace*>(this), object);
        }
        return StandinFilter::NonDelegatingQueryInterface(iid, object);
    }

    // The four numbers change nothing in how samples pass; they only reach the log, so Command(1,
    // 0, 2, 3) leaves "deinterlacer command 1 0 2 3".
    HRESULT STDMETHODCALLTYPE Command(int32_t a, int32_t b, int32_t c, int32_t d) override
    {
        Log("deinterlacer command " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(c) + " " + std::to_string(d));
        return S_OK;
    }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        return PassOn(*this, *output_, sample);
    }

   private:
    // Borrowed: the pin was moved into the filter's own pins by AddOutput.
    StandinOutput* output_;
};

// SetBufferSamples switches the keeping of copies on or off, OnSample stores the newest one, and
// GetCurrentBuffer reads it back from the application's side. Every sample is passed on either
// way.
class SampleGrabberStandin : public StandinFilter, public ISampleGrabber {
   public:
    explicit SampleGrabberStandin(IUnknown* outer)
        : StandinFilter(L"Sample grabber stand-in", outer, kSampleGrabber, "sample-grabber")
    {
        input_ = AddInput(L"Input");
        output_ = AddOutput(L"Output");
    }

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        if (iid == IID_ISampleGrabber) {
            return framework::GetInterface(static_cast<ISampleGrabber*>(this), object);
        }
        return StandinFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE SetOneShot(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE*) override
    {
        Log("sample-grabber media-type");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* type) override
    {
        if (!type) return E_POINTER;
        // The type is that of the input's connection, so there is none to give before the pin is
        // connected.
        if (!input_->IsConnected()) return VFW_E_NOT_CONNECTED;
        return framework::CopyMediaType(*type, input_->CurrentMediaType().Get());
    }
    HRESULT STDMETHODCALLTYPE SetBufferSamples(WINBOOL keep) override
    {
        Log(std::string("sample-grabber buffer-samples ") + (keep ? "1" : "0"));
        // Switching off stops further copies but leaves the last one in place, and
        // GetCurrentBuffer still returns it.
        keep_ = keep != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentBuffer(LONG* size, LONG* buffer) override
    {
        // Meant to be called twice: with a null buffer it only reports the size, then with a
        // buffer of at least that size it copies the bytes. With 829440 bytes held and *size at
        // 800000, it returns E_OUTOFMEMORY, copies nothing and leaves *size as it was.
        if (!size) return E_POINTER;
        std::lock_guard guard(lock_);
        // A separate flag rather than a test for an empty vector, because a kept sample may have
        // no bytes.
        if (!held_) return VFW_E_WRONG_STATE;
        const LONG bytes = static_cast<LONG>(last_.size());
        if (buffer) {
            if (*size < bytes) return E_OUTOFMEMORY;
            std::memcpy(buffer, last_.data(), last_.size());
        }
        *size = bytes;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentSample(IMediaSample**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCallback(ISampleGrabberCB*, LONG) override { return E_NOTIMPL; }

    // As documented for the Sample Grabber: no VIDEOINFOHEADER2.
    HRESULT AcceptInput(StandinInput&, const AM_MEDIA_TYPE& type) override
    {
        return type.formattype == FORMAT_VideoInfo2 ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
    }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        if (keep_) {
            BYTE* bytes = nullptr;
            if (SUCCEEDED(sample->GetPointer(&bytes))) {
                // The lock covers the bytes and the flag together, so a reader on another thread
                // sees either the previous copy or the whole new one. It is released before the
                // sample is passed on, so a slow renderer does not hold up GetCurrentBuffer.
                std::lock_guard guard(lock_);
                last_.assign(bytes, bytes + std::max(sample->GetActualDataLength(), 0L));
                held_ = true;
            }
        }
        return PassOn(*this, *output_, sample);
    }

   private:
    StandinInput* input_;
    StandinOutput* output_;
    bool keep_ = false;
    std::mutex lock_;
    std::vector<uint8_t> last_;
    bool held_ = false;
};

}  // namespace

UnknownObject* CreateDeinterlacer(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<DeinterlacerStandin>(result, outer);
}

UnknownObject* CreateSampleGrabber(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<SampleGrabberStandin>(result, outer);
}

}  // namespace satlyx::standins
