#pragma once
// The filter side of our DirectShow layer: IBaseFilter with its state changes, pin array,
// reference clock, graph membership and event notification.

#include <strmif.h>
#include <vfwmsgs.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/framework/win/unknown_object.h"

namespace satlyx::framework {

class BasePin;
struct FilterSetup;

class BaseFilter : public UnknownObject, public IBaseFilter, public IAMovieSetup {
   public:
    BaseFilter(const wchar_t* name, IUnknown* outer, const CLSID& clsid);
    ~BaseFilter() override;

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
    // IAMovieSetup
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    FILTER_STATE State() const { return state_; }
    std::recursive_mutex& StateLock() { return stateLock_; }
    // Sends an event to the graph's event sink; S_FALSE outside a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    int PinCount() const { return static_cast<int>(pins_.size()); }
    BasePin* PinAt(int index) const;

   protected:
    // Pins are owned by the filter and listed in the order added.
    void AddPin(std::unique_ptr<BasePin> pin);
    // The registration data of this filter for IAMovieSetup; none by default.
    virtual const FilterSetup* SetupData() const { return nullptr; }

    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME startTime_ = 0;

   private:
    std::recursive_mutex stateLock_;
    CLSID clsid_;
    std::wstring name_;
    std::vector<std::unique_ptr<BasePin>> pins_;
    IReferenceClock* clock_ = nullptr;
    // Not reference-counted: the graph owns the filter, not the other way round.
    IFilterGraph* graph_ = nullptr;
    IMediaEventSink* eventSink_ = nullptr;
};

}  // namespace satlyx::framework
