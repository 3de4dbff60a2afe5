#pragma once
// The common shape of the stand-in filters: named input and output pins on our framework
// classes; each received sample goes to the filter, which delivers what it makes downstream
// on the same thread. Every connection is logged with the peer's class and pin.

#include <strmif.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/framework/win/base_filter.h"
#include "capture/framework/win/input_pin.h"
#include "capture/framework/win/output_pin.h"

namespace satlyx::standins {

class StandinFilter;

class StandinInput : public framework::InputPin {
   public:
    StandinInput(StandinFilter* owner, const wchar_t* name);
    HRESULT GetMediaType(int position, framework::MediaType& type) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    // Logged; the demultiplexer's marks the next picture at the renderer (scripts/bench-timeshift).
    HRESULT STDMETHODCALLTYPE EndFlush() override;

   protected:
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndOfStream() override;

   private:
    StandinFilter* owner_;
};

class StandinOutput : public framework::OutputPin {
   public:
    StandinOutput(StandinFilter* owner, const wchar_t* name);
    HRESULT GetMediaType(int position, framework::MediaType& type) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

   protected:
    HRESULT QueryPinInterface(REFIID iid, void** object) override;

   private:
    StandinFilter* owner_;
};

class StandinFilter : public framework::BaseFilter {
   public:
    // `role` names the filter in the log.
    StandinFilter(const wchar_t* name, IUnknown* outer, const CLSID& clsid, std::string role);

    const std::string& Role() const { return role_; }

    virtual HRESULT OnSample(StandinInput& pin, IMediaSample* sample) = 0;
    // The end of the stream on an input; kept by default.
    virtual HRESULT OnEndOfStream(StandinInput&) { return S_OK; }
    // The types an output pin offers; by default the type of the first input's connection.
    virtual HRESULT OutputType(StandinOutput& pin, int position, framework::MediaType& type);
    virtual long OutputBufferSize() const { return 1 << 20; }
    // Whether a pin takes a type; everything by default. The stand-ins of the system's filters
    // are as strict as the filters they stand for.
    virtual HRESULT AcceptInput(StandinInput&, const AM_MEDIA_TYPE&) { return S_OK; }
    virtual HRESULT AcceptOutput(StandinOutput&, const AM_MEDIA_TYPE&) { return S_OK; }
    virtual HRESULT OutputPinInterface(StandinOutput&, REFIID, void**) { return E_NOINTERFACE; }

    // One sample of these bytes on an output pin, with the times when given; dropped when the
    // pin is not connected or the graph is stopping.
    HRESULT DeliverBytes(StandinOutput& pin, const uint8_t* bytes, size_t size,
                         const REFERENCE_TIME* start = nullptr, const REFERENCE_TIME* stop = nullptr);

   protected:
    // A decoder's ffmpeg has ended: a clean end is the end of the stream on `output`, any other
    // an error of the graph's, as with any filter that cannot go on.
    void DecoderEnded(StandinOutput& output, bool clean, DWORD code);

    StandinInput* AddInput(const wchar_t* name);
    StandinOutput* AddOutput(const wchar_t* name);
    StandinInput* FirstInput() const { return firstInput_; }

   private:
    std::string role_;
    StandinInput* firstInput_ = nullptr;
};

// "StandinFilter" objects are created through this, as the class factory wants them.
template <typename T, typename... Args>
framework::UnknownObject* CreateStandin(HRESULT* result, Args&&... args)
{
    auto* filter = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!filter && result) *result = E_OUTOFMEMORY;
    return filter;
}

std::string Narrow(const std::wstring& text);

}  // namespace satlyx::standins

// The four IDispatch methods of the automation interfaces; nobody automates the stand-ins.
#define SATLYX_NO_DISPATCH                                                                      \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override                            \
    {                                                                                           \
        if (count) *count = 0;                                                                  \
        return S_OK;                                                                            \
    }                                                                                           \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override    \
    {                                                                                           \
        return E_NOTIMPL;                                                                       \
    }                                                                                           \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,         \
                                     EXCEPINFO*, UINT*) override                                \
    {                                                                                           \
        return E_NOTIMPL;                                                                       \
    }
