#pragma once
// A push-source output pin: while the filter is active a worker thread of its own asks the pin
// to fill one sample after another and delivers them. A fill error ends the stream with an
// EC_ERRORABORT to the graph; S_FALSE ends it normally.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "capture/framework/win/output_pin.h"

namespace satlyx::framework {

class SourceStreamPin : public OutputPin {
   public:
    SourceStreamPin(BaseFilter* filter, const wchar_t* name);
    ~SourceStreamPin() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // True once the filter has asked the worker to stop; long waits in a fill check it.
    bool StopRequested() const { return stopRequested_; }

   protected:
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    // Run on the worker thread before the first and after the last sample.
    virtual void OnWorkerStart() {}
    virtual void OnWorkerEnd() {}

   private:
    void WorkerLoop();
    void WaitForStop();
    void StopWorker();

    std::thread worker_;
    std::atomic<bool> stopRequested_{false};
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
};

}  // namespace satlyx::framework
