#include "capture/filter/win/capture_filter_object.h"

#include <uuids.h>

#include <exception>
#include <new>

#include "capture/filter/win/filter_settings.h"
#include "capture/filter/win/filter_templates.h"
#include "capture/pins/win/colour_bars_pin.h"
#include "common/net/socket.h"

namespace satlyx::capture::com {
namespace {

// The parameter interface and the state changes never let an exception out.
template <typename Body>
HRESULT Guarded(Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT ToHr(CallResult result)
{
    return static_cast<HRESULT>(ToHResult(result));
}

// The framework's failures that a caller can act on keep their HRESULT.
CallResult FromHr(HRESULT hr)
{
    if (SUCCEEDED(hr)) return CallResult::Ok;
    if (hr == E_OUTOFMEMORY) return CallResult::OutOfMemory;
    if (hr == VFW_E_NO_ALLOCATOR) return CallResult::NoAllocator;
    return CallResult::Failed;
}

// Holds a reference to the filter for one call that dispatches window messages: a handler that
// releases the graph must not free the filter under the running call. Not while the object is
// being made or destroyed (take is false): it has no reference of its own then.
class KeepAlive {
   public:
    KeepAlive(IUnknown* object, bool take) : object_(take ? object : nullptr)
    {
        if (object_) object_->AddRef();
    }
    ~KeepAlive()
    {
        if (object_) object_->Release();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

   private:
    IUnknown* object_;
};

constexpr DWORD kCanGetCurrentPosition = 8;  // AM_SEEKING_CanGetCurrentPos

}  // namespace

framework::UnknownObject* CaptureFilter::CreateInstance(IUnknown* outer, HRESULT* result)
{
    HRESULT hr = S_OK;
    CaptureFilter* filter = nullptr;
    try {
        filter = new CaptureFilter(outer, &hr);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete filter;
        filter = nullptr;
    }
    if (result && FAILED(hr)) *result = hr;
    return filter;
}

CaptureFilter::CaptureFilter(IUnknown* outer, HRESULT* result)
    : BaseFilter(kFilterName, outer, CLSID_SATLYXCapture)
{
    std::lock_guard lock(StateLock());
    for (const pins::OutputPinDescription& description : pins::kOutputPins) {
        std::unique_ptr<pins::CapturePin> pin;
        if (description.kind == pins::PinKind::ColourBars)
            pin.reset(new (std::nothrow) pins::ColourBarsPin(this, *this, description));
        else
            pin.reset(new (std::nothrow) pins::CapturePin(this, *this, description));
        if (!pin) {
            *result = E_OUTOFMEMORY;
            return;
        }
        AddPin(std::move(pin));
    }
    socketsStarted_ = net::StartSocketLibrary(1, 1);

    PlatformServices& services = SystemServices();
    receiver_ = std::make_unique<NetworkReceiverAccess>(services);
    session_ = std::make_unique<StreamSession>(services);
    logic_ = std::make_unique<capture::CaptureFilter>(*receiver_, *session_, services);
    LoadSettings(*this);
    referencing_ = true;
}

CaptureFilter::~CaptureFilter()
{
    if (logic_) {
        referencing_ = false;
        // Leaving a graph without a stop still has to end the stream.
        if (State() != State_Stopped) Stop();
        SaveSettings(*this);
    }
    logic_.reset();
    session_.reset();
    receiver_.reset();
    if (socketsStarted_) net::StopSocketLibrary();
}

HRESULT CaptureFilter::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    using framework::GetInterface;
    if (iid == IID_IAMTVTuner || iid == IID_IAMTuner)
        return GetInterface(static_cast<IAMTVTuner*>(this), object);
    if (iid == IID_IAMCrossbar) return GetInterface(static_cast<IAMCrossbar*>(this), object);
    if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
    if (iid == IID_ISATLYXCapture) return GetInterface(static_cast<ISATLYXCapture*>(this), object);
    if (iid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return BaseFilter::NonDelegatingQueryInterface(iid, object);
}

const framework::FilterSetup* CaptureFilter::SetupData() const
{
    return &CaptureFilterSetup();
}

// The start and stop steps wait for the receiver, and for the turn of another thread's request,
// while that thread may dispatch a handler that needs the state lock (FindPin, EnumPins, a pin's
// ConnectionMediaType): they run outside it. State changes take turns by their own flag; only
// the framework's steps and what the pins read take the lock.
HRESULT CaptureFilter::Pause()
{
    KeepAlive alive(Owner(), referencing_);
    return Guarded([&] {
        PinConnections connections;
        {
            std::lock_guard lock(StateLock());
            const auto connected = [&](pins::PinKind kind) {
                const pins::CapturePin* pin = PinOfKind(kind);
                return pin && pin->IsConnected();
            };
            connections = {connected(pins::PinKind::ProgramStream),
                           connected(pins::PinKind::VideoElementary),
                           connected(pins::PinKind::AudioElementary)};
        }
        return ToHr(logic_->Pause(connections, [&] {
            std::lock_guard lock(StateLock());
            if (State() == State_Stopped) {
                // The workers start in the base's pause; the queue they read exists by now.
                SampleQueue* queue = session_->OutputQueue();
                queueReader_ = queue ? std::make_unique<pins::OutputQueueReader>(*queue) : nullptr;
            }
            const HRESULT hr = BaseFilter::Pause();
            // A failed start takes the stream back: nothing may read its queue any more.
            if (State() == State_Stopped) queueReader_.reset();
            return FromHr(hr);
        }));
    });
}

HRESULT CaptureFilter::Run(REFERENCE_TIME start)
{
    KeepAlive alive(Owner(), referencing_);
    return Guarded([&] {
        // From Stopped the start step runs first, as a state change of its own.
        bool stopped = false;
        {
            std::lock_guard lock(StateLock());
            stopped = State() == State_Stopped;
        }
        if (stopped) {
            const HRESULT paused = Pause();
            if (FAILED(paused)) return paused;
        }
        return ToHr(logic_->Run([&] { return FromHr(BaseFilter::Run(start)); }));
    });
}

HRESULT CaptureFilter::Stop()
{
    KeepAlive alive(Owner(), referencing_);
    return Guarded([&] {
        return ToHr(logic_->Stop([&] {
            std::lock_guard lock(StateLock());
            const HRESULT hr = BaseFilter::Stop();
            // The workers have ended: nothing reads the queue that the stop step frees.
            queueReader_.reset();
            return FromHr(hr);
        }));
    });
}

HRESULT CaptureFilter::SetParameter(int64_t code, int64_t value)
{
    KeepAlive alive(Owner(), referencing_);
    return Guarded([&] { return ToHr(logic_->SetParameter(code, value)); });
}

HRESULT CaptureFilter::GetParameter(int64_t code, void* out1, void* out2)
{
    KeepAlive alive(Owner(), referencing_);
    return Guarded([&] { return ToHr(logic_->GetParameter(code, out1, out2)); });
}

HRESULT CaptureFilter::GetPages(CAUUID* pages)
{
    if (!pages) return E_POINTER;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = CLSID_SATLYXCapturePropertyPage;
    return S_OK;
}

void CaptureFilter::ApplyStoredSettings()
{
    LoadSettings(*this);
}

void CaptureFilter::StoreSettings()
{
    SaveSettings(*this);
}

void CaptureFilter::ResetReceiverTexts()
{
    const CaptureFilterDefaults defaults;
    SetParameter(static_cast<int64_t>(FilterParameter::IPAddress),
                 reinterpret_cast<int64_t>(defaults.host.c_str()));
    SetParameter(static_cast<int64_t>(FilterParameter::Login),
                 reinterpret_cast<int64_t>(defaults.login.c_str()));
    SetParameter(static_cast<int64_t>(FilterParameter::Password),
                 reinterpret_cast<int64_t>(defaults.password.c_str()));
}

// IAMCrossbar

HRESULT CaptureFilter::get_PinCounts(LONG* outputs, LONG* inputs)
{
    if (!outputs || !inputs) return E_POINTER;
    // Callers have always seen the counts written together with a failure result.
    *outputs = 1;
    *inputs = 1;
    return E_FAIL;
}

HRESULT CaptureFilter::CanRoute(LONG output, LONG input)
{
    return output == 1 && input == 1 ? S_OK : E_FAIL;
}

HRESULT CaptureFilter::Route(LONG output, LONG input)
{
    return CanRoute(output, input);
}

HRESULT CaptureFilter::get_IsRoutedTo(LONG output, LONG* input)
{
    if (output >= 1) return E_FAIL;
    if (!input) return E_POINTER;
    *input = 0;
    return S_OK;
}

HRESULT CaptureFilter::get_CrossbarPinInfo(WINBOOL, LONG index, LONG* related, LONG* type)
{
    if (index >= 1) return E_FAIL;
    if (!related || !type) return E_POINTER;
    *related = 0;
    *type = PhysConn_Video_Tuner;
    return S_OK;
}

// IMediaSeeking

HRESULT CaptureFilter::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities) return E_POINTER;
    *capabilities = kCanGetCurrentPosition;
    return S_OK;
}

HRESULT CaptureFilter::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities) return E_POINTER;
    return *capabilities == kCanGetCurrentPosition ? S_OK : S_FALSE;
}

HRESULT CaptureFilter::IsFormatSupported(const GUID* format)
{
    if (!format) return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CaptureFilter::QueryPreferredFormat(GUID* format)
{
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CaptureFilter::GetTimeFormat(GUID* format)
{
    return QueryPreferredFormat(format);
}

HRESULT CaptureFilter::IsUsingTimeFormat(const GUID* format)
{
    return IsFormatSupported(format);
}

HRESULT CaptureFilter::SetTimeFormat(const GUID* format)
{
    return IsFormatSupported(format);
}

HRESULT CaptureFilter::GetStopPosition(LONGLONG* stop)
{
    if (!stop) return E_POINTER;
    *stop = VideoStreamTime();
    return S_OK;
}

HRESULT CaptureFilter::GetCurrentPosition(LONGLONG* current)
{
    return GetStopPosition(current);
}

HRESULT CaptureFilter::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (!current || !stop) return E_POINTER;
    *current = *stop = VideoStreamTime();
    return S_OK;
}

HRESULT CaptureFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (!earliest || !latest) return E_POINTER;
    *earliest = *latest = 0;
    return S_OK;
}

HRESULT CaptureFilter::GetRate(double* rate)
{
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT CaptureFilter::GetPreroll(LONGLONG* preroll)
{
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}

// What the pins read

pins::CapturePin* CaptureFilter::PinOfKind(pins::PinKind kind) const
{
    for (int i = 0; i < PinCount(); ++i) {
        auto* pin = static_cast<pins::CapturePin*>(PinAt(i));
        if (pin->Kind() == kind) return pin;
    }
    return nullptr;
}

int64_t CaptureFilter::VideoStreamTime() const
{
    const pins::CapturePin* pin = PinOfKind(pins::PinKind::ColourBars);
    return pin ? pin->StreamTime() : 0;
}

bool CaptureFilter::StreamThreadEnded() const
{
    return session_->ThreadEnded();
}

bool CaptureFilter::RestorePlayback() const
{
    return logic_->RestorePlayback() != 0;
}

int32_t CaptureFilter::PictureWidth() const
{
    return logic_->PictureWidth();
}

int32_t CaptureFilter::PictureHeight() const
{
    return logic_->PictureHeight();
}

pins::ProgrammeQueue* CaptureFilter::OutputQueue()
{
    return queueReader_.get();
}

int64_t CaptureFilter::SampleClock() const
{
    return static_cast<int64_t>(session_->SampleClock());
}

}  // namespace satlyx::capture::com
