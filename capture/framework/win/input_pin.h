/*
 * Combines a pin and its sample transport in a single COM object. Connection calls arrive through
 * IPin and samples through IMemInputPin, with both sharing one reference count and one allocator
 * slot. A derived class supplies OnReceive and may override OnEndOfStream.
 */
#pragma once
// An input pin that accepts a connection, offers or accepts an allocator and hands every
// received sample to its owner. Used by stand-in and test filters.

#include <atomic>

#include "capture/framework/win/base_pin.h"
#include "capture/framework/win/com_ptr.h"

namespace satlyx::framework {

class InputPin : public BasePin, public IMemInputPin {
   public:
    InputPin(BaseFilter* filter, const wchar_t* name);

    // IUnknown is inherited through both bases; overriding its three methods here sends calls made
    // through either interface to BasePin's versions.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return BasePin::QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return BasePin::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return BasePin::Release(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count,
                                              long* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

   protected:
    HRESULT QueryPinInterface(REFIID iid, void** object) override;
    void BreakConnect() override;
    // Runs on the thread that called Receive, with a sample that is not null; S_OK lets
    // ReceiveMultiple go on to the next one.
    virtual HRESULT OnReceive(IMediaSample* sample) = 0;
    virtual HRESULT OnEndOfStream() { return S_OK; }

   private:
    ComPtr<IMemAllocator> allocator_;
    // Atomic because a flush usually arrives on a different thread from the one delivering
    // samples.
    std::atomic<bool> flushing_{false};
};

}  // namespace satlyx::framework
