/*
 * Carries a filter through stopped, paused and running, and passes the step out of or into stopped
 * on to its connected pins. One recursive lock guards the state changes, and pins share it through
 * StateLock. Pins are owned here and found by index or name, while the clock is held with a
 * reference and the graph and its event sink without one. Registration acts only on the setup data
 * a derived filter supplies.
 */
#include "capture/framework/win/base_filter.h"

#include <cwchar>

#include "capture/framework/win/base_pin.h"
#include "capture/framework/win/enumerators.h"
#include "capture/framework/win/registration.h"

namespace satlyx::framework {

BaseFilter::BaseFilter(const wchar_t* name, IUnknown* outer, const CLSID& clsid)
    : UnknownObject(outer), clsid_(clsid), name_(name ? name : L"")
{
}

// Pins go first, while the members they reach through their filter pointer still exist.
BaseFilter::~BaseFilter()
{
    pins_.clear();
    if (clock_) clock_->Release();
}

HRESULT BaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), object);
    if (iid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), object);
    if (iid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), object);
    if (iid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), object);
    return UnknownObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT BaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

// One failing pin does not keep the others from stopping. If the first pin returns an error and
// the second succeeds, both were called, the state is stopped, and the first pin's error is
// returned.
HRESULT BaseFilter::Stop()
{
    std::lock_guard lock(stateLock_);
    HRESULT result = S_OK;
    if (state_ != State_Stopped) {
        for (auto& pin : pins_) {
            if (!pin->IsConnected()) continue;
            const HRESULT hr = pin->Inactive();
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    state_ = State_Stopped;
    return result;
}

// Pins are started in the order they were added, and only when coming from stopped; from running,
// just the state changes. On failure the state remains stopped.
HRESULT BaseFilter::Pause()
{
    std::lock_guard lock(stateLock_);
    if (state_ == State_Stopped) {
        for (size_t i = 0; i < pins_.size(); ++i) {
            if (!pins_[i]->IsConnected()) continue;
            const HRESULT hr = pins_[i]->Active();
            if (FAILED(hr)) {
                // All or nothing: the pins started so far stop again, so no worker outlives a
                // start that the filter reports as failed.
                for (size_t j = 0; j < i; ++j) {
                    // Covers only the pins before the failing one: if pin 2 fails, pins 0 and 1
                    // get Inactive. A pin whose Active fails must therefore undo its own partial
                    // start.
                    if (pins_[j]->IsConnected()) pins_[j]->Inactive();
                }
                return hr;
            }
        }
    }
    state_ = State_Paused;
    return S_OK;
}

// Pause locks the same mutex again on this thread, which is why the mutex must be recursive. A
// failed start leaves both the start time and the state untouched.
HRESULT BaseFilter::Run(REFERENCE_TIME start)
{
    std::lock_guard lock(stateLock_);
    if (state_ == State_Stopped) {
        // Through the virtual, so a derived filter's start step runs.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    startTime_ = start;
    state_ = State_Running;
    return S_OK;
}

// The timeout is ignored: the current state is returned without waiting.
HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard lock(stateLock_);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null removes the clock.
    if (clock) clock->AddRef();
    if (clock_) clock_->Release();
    clock_ = clock;
    return S_OK;
}

// Having no clock is not an error: the caller gets S_OK and a null pointer, otherwise a reference
// to release.
HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock) return E_POINTER;
    std::lock_guard lock(stateLock_);
    *clock = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
}

HRESULT BaseFilter::EnumPins(IEnumPins** pins)
{
    return CreatePinEnumerator(*this, pins);
}

// Matches the name a pin hands out as its id in BasePin::QueryId, so an id can be turned back into
// its pin. The comparison is exact, and the first match in the order added wins.
HRESULT BaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin) return E_POINTER;
    std::lock_guard lock(stateLock_);
    for (auto& candidate : pins_) {
        if (candidate->Name() == id) {
            *pin = candidate.get();
            (*pin)->AddRef();
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info) return E_POINTER;
    // wcsncpy adds no null when the name fills the space, so the last element is set by hand and
    // longer names are cut.
    std::wcsncpy(info->achName, name_.c_str(), MAX_FILTER_NAME - 1);
    info->achName[MAX_FILTER_NAME - 1] = L'\0';
    info->pGraph = graph_;
    // The caller receives this reference and must release it; outside a graph the pointer is null.
    if (graph_) graph_->AddRef();
    return S_OK;
}

// A null graph means leaving, which also clears the sink so that later events return S_FALSE. A
// null name keeps the current one.
HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    std::lock_guard lock(stateLock_);
    graph_ = graph;
    eventSink_ = nullptr;
    if (graph) {
        // Kept without a reference, as the graph outlives its membership.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(
                graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            eventSink_ = sink;
            sink->Release();
        }
    }
    if (name) name_ = name;
    return S_OK;
}

HRESULT BaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

HRESULT BaseFilter::Register()
{
    const FilterSetup* setup = SetupData();
    return setup ? RegisterFilterSetup(*setup, true) : S_FALSE;
}

// Takes the same path as Register with the flag reversed; S_FALSE tells that there is no setup
// data to act on.
HRESULT BaseFilter::Unregister()
{
    const FilterSetup* setup = SetupData();
    return setup ? RegisterFilterSetup(*setup, false) : S_FALSE;
}

HRESULT BaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = eventSink_;
    if (!sink) return S_FALSE;
    return sink->Notify(code, param1, param2);
}

// An index out of range gives null rather than an error code, so callers can probe.
BasePin* BaseFilter::PinAt(int index) const
{
    if (index < 0 || index >= PinCount()) return nullptr;
    return pins_[static_cast<size_t>(index)].get();
}

// The position in the vector is the pin's index and also fixes the order of starting, stopping and
// enumeration.
void BaseFilter::AddPin(std::unique_ptr<BasePin> pin)
{
    pins_.push_back(std::move(pin));
}

}  // namespace satlyx::framework
