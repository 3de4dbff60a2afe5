// The audio chain's stand-ins: a decoder that hands the audio on as PCM (its bytes are not
// decoded) and a renderer that takes it silently and logs the volumes set through IBasicAudio.

// clang-format off
#include <windows.h>
#include <strmif.h>
// clang-format on
#include <control.h>
#include <mmreg.h>
#include <uuids.h>

#include <atomic>

#include "standin_classes.h"
#include "standin_filter.h"
#include "standin_log.h"

namespace satlyx::standins {

namespace {

class AudioDecoderStandin : public StandinFilter {
   public:
    AudioDecoderStandin(IUnknown* outer, const CLSID& clsid)
        : StandinFilter(L"Audio decoder stand-in", outer, clsid, "audio-decoder")
    {
        AddInput(L"XForm In");
        output_ = AddOutput(L"XForm Out");
    }

    HRESULT OutputType(StandinOutput&, int position, framework::MediaType& type) override
    {
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        AM_MEDIA_TYPE& t = type.Get();
        t.majortype = MEDIATYPE_Audio;
        t.subtype = MEDIASUBTYPE_PCM;
        t.bFixedSizeSamples = TRUE;
        t.lSampleSize = 4;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 48000;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 48000 * 4;
        type.SetFormat(FORMAT_WaveFormatEx,
                       {reinterpret_cast<const uint8_t*>(&format), sizeof format});
        return S_OK;
    }
    long OutputBufferSize() const override { return 256 * 1024; }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        BYTE* bytes = nullptr;
        if (FAILED(sample->GetPointer(&bytes))) return S_OK;
        DeliverBytes(*output_, bytes, static_cast<size_t>(std::max(sample->GetActualDataLength(), 0L)));
        return S_OK;
    }

   private:
    StandinOutput* output_;
};

class AudioRendererStandin : public StandinFilter, public IBasicAudio {
   public:
    explicit AudioRendererStandin(IUnknown* outer)
        : StandinFilter(L"Audio renderer stand-in", outer, kDirectSoundRenderer, "audio-renderer")
    {
        AddInput(L"Audio Input pin (rendered)");
    }

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        if (iid == IID_IBasicAudio || iid == IID_IDispatch) {
            return framework::GetInterface(static_cast<IBasicAudio*>(this), object);
        }
        return StandinFilter::NonDelegatingQueryInterface(iid, object);
    }

    SATLYX_NO_DISPATCH

    HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) override
    {
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        volume_ = volume;
        Log("audio-renderer volume " + std::to_string(volume));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) override
    {
        if (!volume) return E_POINTER;
        *volume = volume_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Balance(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) override
    {
        if (!balance) return E_POINTER;
        *balance = 0;
        return S_OK;
    }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        bytes_ += std::max(sample->GetActualDataLength(), 0L);
        return S_OK;
    }

   private:
    std::atomic<LONG> volume_{0};
    std::atomic<long long> bytes_{0};
};

}  // namespace

UnknownObject* CreateAudioDecoder(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<AudioDecoderStandin>(result, outer, kOutsideAudioDecoder);
}

UnknownObject* CreateMpegAudioDecoder(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<AudioDecoderStandin>(result, outer, kMpegAudioDecoder);
}

UnknownObject* CreateSystemAudioDecoder(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<AudioDecoderStandin>(result, outer, kSystemAudioDecoder);
}

UnknownObject* CreateAudioRenderer(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<AudioRendererStandin>(result, outer);
}

}  // namespace satlyx::standins
