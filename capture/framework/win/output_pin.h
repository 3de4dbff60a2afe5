#pragma once
// An output pin that connects by offering its media types and then the receiver's, agrees on
// an allocator over IMemInputPin and delivers samples downstream.

#include "capture/framework/win/base_pin.h"
#include "capture/framework/win/com_ptr.h"

namespace satlyx::framework {

class OutputPin : public BasePin {
   public:
    OutputPin(BaseFilter* filter, const wchar_t* name);

    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Sets the allocator's buffer count and size for this pin's media type.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();

   protected:
    HRESULT CompleteConnect(IPin* peer) override;
    void BreakConnect() override;

   private:
    HRESULT TryConnection(IPin* receiver, const AM_MEDIA_TYPE& type);
    HRESULT TryTypesOf(IEnumMediaTypes* types, IPin* receiver, const AM_MEDIA_TYPE* pattern);
    HRESULT DecideAllocator();
    HRESULT UseAllocator(IMemAllocator* allocator, ALLOCATOR_PROPERTIES request);

    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
};

}  // namespace satlyx::framework
