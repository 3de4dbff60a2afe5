#pragma once
// The capture filter as a DirectShow source: the COM shell around the portable CaptureFilter
// logic, its five output pins, ISATLYXCapture and the standard capture-device interfaces.

#include <ocidl.h>
#include <strmif.h>

#include <memory>

#include "capture/filter/capture_filter.h"
#include "capture/filter/win/satlyx_capture_interface.h"
#include "capture/framework/win/base_filter.h"
#include "capture/framework/win/class_factory.h"
#include "capture/pins/output_queue_reader.h"
#include "capture/pins/timeshift_output_reader.h"
#include "capture/pins/win/capture_pin.h"
#include "capture/receiver/receiver_access.h"
#include "capture/stream/stream_session.h"
#include "capture/timeshift/timeshift_session.h"

namespace satlyx::capture::com {

class CaptureFilter : public framework::BaseFilter,
                      public IAMTVTuner,
                      public IAMCrossbar,
                      public IMediaSeeking,
                      public ISATLYXCapture,
                      public ISpecifyPropertyPages,
                      private pins::PinSource {
   public:
    // The factory's creation function; E_OUTOFMEMORY through result when it cannot be made.
    static framework::UnknownObject* CreateInstance(IUnknown* outer, HRESULT* result);

    ~CaptureFilter() override;

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IMediaFilter state changes run the start and stop steps. They and the parameter methods
    // hold a reference to the filter while they run: their receiver requests dispatch the
    // caller's window messages.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

    // ISATLYXCapture
    HRESULT STDMETHODCALLTYPE SetParameter(int64_t code, int64_t value) override;
    HRESULT STDMETHODCALLTYPE GetParameter(int64_t code, void* out1, void* out2) override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // IAMTuner / IAMTVTuner: a network receiver has no analogue tuner to offer.
    HRESULT STDMETHODCALLTYPE put_Channel(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Channel(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ChannelMinMax(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CountryCode(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CountryCode(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_TuningSpace(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TuningSpace(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Logon(HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Logout() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SignalPresent(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Mode(AMTunerModeType) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Mode(AMTunerModeType*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAvailableModes(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterNotificationCallBack(IAMTunerNotification*, LONG) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnRegisterNotificationCallBack(IAMTunerNotification*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TVFormat(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AutoTune(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StoreAutoTune() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NumInputConnections(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_InputType(LONG, TunerInputType) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_InputType(LONG, TunerInputType*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ConnectInput(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ConnectInput(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoFrequency(LONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE get_AudioFrequency(LONG*) override { return E_NOTIMPL; }

    // IAMCrossbar: one fixed route from the tuner input.
    HRESULT STDMETHODCALLTYPE get_PinCounts(LONG* outputs, LONG* inputs) override;
    HRESULT STDMETHODCALLTYPE CanRoute(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE Route(LONG output, LONG input) override;
    HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG output, LONG* input) override;
    HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(WINBOOL isInput, LONG index, LONG* related,
                                                  LONG* type) override;

    // IMediaSeeking: a live source that only reports its position.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG,
                                                const GUID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

    // For registration: the stored settings over the current fields.
    void ApplyStoredSettings();
    void StoreSettings();
    // Puts host, login and password back to the filter's defaults.
    void ResetReceiverTexts();

   protected:
    const framework::FilterSetup* SetupData() const override;

   private:
    CaptureFilter(IUnknown* outer, HRESULT* result);

    // pins::PinSource
    bool StreamThreadEnded() const override;
    bool RestorePlayback() const override;
    int32_t PictureWidth() const override;
    int32_t PictureHeight() const override;
    pins::ProgrammeQueue* OutputQueue() override;
    int64_t SampleClock() const override;

    pins::CapturePin* PinOfKind(pins::PinKind kind) const;
    int64_t VideoStreamTime() const;

    bool socketsStarted_ = false;
    // Whether the calls that pump take a reference: from the end of construction to the start
    // of destruction.
    bool referencing_ = false;
    std::unique_ptr<NetworkReceiverAccess> receiver_;
    // Before the session, which writes into it, and gone after it.
    std::unique_ptr<TimeshiftSession> timeshift_;
    std::unique_ptr<StreamSession> session_;
    std::unique_ptr<capture::CaptureFilter> logic_;
    std::unique_ptr<pins::ProgrammeQueue> queueReader_;
    SampleQueue* readerQueue_ = nullptr;
};

}  // namespace satlyx::capture::com
