/*
 * Runs one worker thread from Active to Inactive; it takes a free buffer, has FillBuffer fill it
 * and delivers it. Both stop paths set the flag and raise the signal, which wakes a worker parked
 * in WaitForStop, and join the thread before they finish.
 */
#include "capture/framework/win/source_stream_pin.h"

#include <evcode.h>

#include "capture/framework/win/base_filter.h"
#include "capture/framework/win/com_ptr.h"

namespace satlyx::framework {

SourceStreamPin::SourceStreamPin(BaseFilter* filter, const wchar_t* name) : OutputPin(filter, name)
{
}

SourceStreamPin::~SourceStreamPin()
{
    StopWorker();
}

HRESULT SourceStreamPin::Active()
{
    const HRESULT hr = OutputPin::Active();
    if (FAILED(hr)) return hr;
    if (worker_.joinable()) return S_OK;
    // The flag is still set from the previous stop and would end the new loop at once.
    stopRequested_ = false;
    try {
        worker_ = std::thread([this] { WorkerLoop(); });
    } catch (...) {
        OutputPin::Inactive();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT SourceStreamPin::Inactive()
{
    {
        // Setting the flag under the lock keeps the worker from missing the signal between testing
        // the flag and going to sleep.
        std::lock_guard lock(stopLock_);
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    // Decommitting releases a worker blocked on a free buffer.
    const HRESULT hr = OutputPin::Inactive();
    StopWorker();
    return hr;
}

void SourceStreamPin::StopWorker()
{
    {
        std::lock_guard lock(stopLock_);
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SourceStreamPin::WaitForStop()
{
    std::unique_lock lock(stopLock_);
    stopSignal_.wait(lock, [this] { return stopRequested_.load(); });
}

void SourceStreamPin::WorkerLoop()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    OnWorkerStart();
    while (!stopRequested_) {
        ComPtr<IMediaSample> sample;
        if (FAILED(GetDeliveryBuffer(sample.Receive()))) {
            if (stopRequested_) break;
            Sleep(1);
            continue;
        }
        const HRESULT hr = FillBuffer(sample.Get());
        if (hr == S_OK) {
            // A receiver that refuses a sample (S_FALSE or an error) wants no more.
            if (Deliver(sample.Get()) != S_OK) {
                sample.Reset();
                WaitForStop();
            }
            continue;
        }
        // The buffer goes back before the worker parks, so it is not held until the stop.
        sample.Reset();
        DeliverEndOfStream();
        if (FAILED(hr)) filter_->NotifyEvent(EC_ERRORABORT, hr, 0);
        WaitForStop();
    }
    OnWorkerEnd();
    CoUninitialize();
}

}  // namespace satlyx::framework
