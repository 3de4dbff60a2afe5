// The audio chain's stand-ins: a decoder that has ffmpeg.exe decode MPEG audio (Layer II) or
// Dolby Digital to 48 kHz stereo PCM (in the pattern mode it hands the bytes on undecoded), and
// a renderer that plays decoded PCM on the sound device when there is one, logs how much came
// in against the wall clock and any hole between the samples' times, and the volumes set
// through IBasicAudio.

// clang-format off
#include <windows.h>
#include <strmif.h>
// clang-format on
#include <control.h>
#include <evcode.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <uuids.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "ffmpeg_process.h"
#include "standin_classes.h"
#include "standin_filter.h"
#include "standin_log.h"
#include "standin_mode.h"

namespace satlyx::standins {

namespace {

constexpr int kPcmRate = 48000;
constexpr int kPcmFrameBytes = 4;  // 16-bit stereo
constexpr size_t kPcmChunk = 1152 * kPcmFrameBytes;  // one Layer II frame of sound
constexpr size_t kMaxUndetected = 64 * 1024;

// The container ffmpeg reads the audio as: the first frame sync of the bytes tells.
const wchar_t* AudioFormatOf(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0x0B && bytes[i + 1] == 0x77) return L"ac3";
        if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0) return L"mp3";  // MPEG audio
    }
    return nullptr;
}

class AudioDecoderStandin : public StandinFilter {
   public:
    AudioDecoderStandin(IUnknown* outer, const CLSID& clsid)
        : StandinFilter(L"Audio decoder stand-in", outer, clsid, "audio-decoder")
    {
        AddInput(L"XForm In");
        output_ = AddOutput(L"XForm Out");
    }

    // Sound only, as the filter it stands for: a graph's search for a way to connect a picture
    // must not end here.
    HRESULT AcceptInput(StandinInput&, const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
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

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard state(StateLock());
        if (State() == State_Stopped && !pattern_) {
            // ffmpeg starts with the first bytes, which tell the format; a missing one is
            // reported now, as the video decoder does.
            const std::wstring program = FfmpegPath();
            if (::GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
                Log("audio-decoder ffmpeg cannot start (error 2): " + Narrow(program));
                NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0);
            }
            std::lock_guard guard(lock_);
            undetected_.clear();
            pcmBytes_ = 0;
        }
        return StandinFilter::Pause();
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        std::lock_guard state(StateLock());
        HRESULT hr = StandinFilter::Stop();
        // The first sound starts ffmpeg on the streaming thread: a start that saw the filter
        // running ends first, and none begins after this.
        std::lock_guard guard(lock_);
        decoder_.Stop();
        return hr;
    }

    HRESULT OnEndOfStream(StandinInput&) override
    {
        if (pattern_ || !decoder_.Running()) return output_->DeliverEndOfStream();
        decoder_.CloseInput();
        return S_OK;
    }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        BYTE* bytes = nullptr;
        if (FAILED(sample->GetPointer(&bytes))) return S_OK;
        const size_t length = static_cast<size_t>(std::max(sample->GetActualDataLength(), 0L));
        if (pattern_) {
            DeliverBytes(*output_, bytes, length);
            return S_OK;
        }
        if (!decoder_.Running()) {
            std::vector<uint8_t> first;
            {
                std::lock_guard guard(lock_);
                // A sample that passed the input before the stop starts nothing.
                if (State() == State_Stopped) return S_FALSE;
                undetected_.insert(undetected_.end(), bytes, bytes + length);
                const wchar_t* format = AudioFormatOf(undetected_);
                if (!format) {
                    if (undetected_.size() > kMaxUndetected) undetected_.clear();
                    return S_OK;
                }
                if (FAILED(StartDecoder(format))) return S_FALSE;
                first.swap(undetected_);
            }
            // Outside the lock: a stop ends ffmpeg, and with it a write that waits for room.
            return decoder_.Write(first.data(), first.size()) ? S_OK : S_FALSE;
        }
        return decoder_.Write(bytes, length) ? S_OK : S_FALSE;
    }

   private:
    HRESULT StartDecoder(const wchar_t* format)
    {
        const std::wstring program = FfmpegPath();
        const DWORD error = decoder_.Start(
            program,
            std::wstring(L"-hide_banner -nostdin -loglevel error -probesize 32768 "
                         L"-analyzeduration 0 -f ") +
                format +
                L" -i pipe:0 -f s16le -acodec pcm_s16le -ar 48000 -ac 2 -flush_packets 1 pipe:1",
            kPcmChunk, [this](const uint8_t* pcm, size_t size) { OnPcm(pcm, size); },
            [this](bool clean, DWORD code) { DecoderEnded(*output_, clean, code); });
        if (error != 0) {
            Log("audio-decoder ffmpeg cannot start (error " + std::to_string(error) + "): " +
                Narrow(program));
            NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(error), 0);
            return HRESULT_FROM_WIN32(error);
        }
        Log("audio-decoder ffmpeg started for " + Narrow(format));
        return S_OK;
    }

    // PCM times count the samples from the first: a gap in the sound is a gap in the times.
    void OnPcm(const uint8_t* pcm, size_t size)
    {
        const REFERENCE_TIME start = pcmBytes_ * 10'000'000LL / (kPcmRate * kPcmFrameBytes);
        pcmBytes_ += static_cast<long long>(size);
        const REFERENCE_TIME stop = pcmBytes_ * 10'000'000LL / (kPcmRate * kPcmFrameBytes);
        DeliverBytes(*output_, pcm, size, &start, &stop);
    }

    const bool pattern_ = PatternMode();
    StandinOutput* output_;
    FfmpegProcess decoder_;
    std::mutex lock_;
    std::vector<uint8_t> undetected_;
    long long pcmBytes_ = 0;
};

// The wave-out functions, loaded when sound is first played: the pattern mode never loads the
// sound system into the viewer.
struct WaveOut {
    decltype(&::waveOutOpen) open = nullptr;
    decltype(&::waveOutPrepareHeader) prepare = nullptr;
    decltype(&::waveOutUnprepareHeader) unprepare = nullptr;
    decltype(&::waveOutWrite) write = nullptr;
    decltype(&::waveOutReset) reset = nullptr;
    decltype(&::waveOutClose) close = nullptr;
};

const WaveOut* LoadWaveOut()
{
    static const WaveOut functions = [] {
        WaveOut f;
        HMODULE winmm = ::LoadLibraryA("winmm.dll");
        if (!winmm) return f;
        auto load = [winmm](auto& target, const char* name) {
            target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(
                reinterpret_cast<void*>(::GetProcAddress(winmm, name)));
        };
        load(f.open, "waveOutOpen");
        load(f.prepare, "waveOutPrepareHeader");
        load(f.unprepare, "waveOutUnprepareHeader");
        load(f.write, "waveOutWrite");
        load(f.reset, "waveOutReset");
        load(f.close, "waveOutClose");
        return f;
    }();
    const WaveOut& f = functions;
    return f.open && f.prepare && f.unprepare && f.write && f.reset && f.close ? &f : nullptr;
}

// Plays PCM on the default sound device through the wave-out functions, keeping at most about a
// second queued; without a device it stays silent.
class SoundOutput {
   public:
    ~SoundOutput() { Close(); }

    bool Open(const WAVEFORMATEX& format)
    {
        Close();
        wave_ = LoadWaveOut();
        if (!wave_ || wave_->open(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            device_ = nullptr;
            return false;
        }
        maxQueued_ = format.nAvgBytesPerSec;
        return true;
    }

    void Play(const uint8_t* bytes, size_t size)
    {
        if (!device_ || size == 0) return;
        Reclaim();
        if (queued_ + size > maxQueued_) return;  // the device is behind: drop, never grow
        auto block = std::make_unique<Block>();
        block->bytes.assign(bytes, bytes + size);
        block->header.lpData = reinterpret_cast<LPSTR>(block->bytes.data());
        block->header.dwBufferLength = static_cast<DWORD>(size);
        if (wave_->prepare(device_, &block->header, sizeof block->header) != 0) return;
        if (wave_->write(device_, &block->header, sizeof block->header) != 0) {
            wave_->unprepare(device_, &block->header, sizeof block->header);
            return;
        }
        queued_ += size;
        blocks_.push_back(std::move(block));
    }

    void Close()
    {
        if (!device_) return;
        wave_->reset(device_);
        for (auto& block : blocks_) {
            wave_->unprepare(device_, &block->header, sizeof block->header);
        }
        blocks_.clear();
        queued_ = 0;
        wave_->close(device_);
        device_ = nullptr;
    }

   private:
    struct Block {
        WAVEHDR header{};
        std::vector<uint8_t> bytes;
    };

    void Reclaim()
    {
        while (!blocks_.empty() && (blocks_.front()->header.dwFlags & WHDR_DONE)) {
            wave_->unprepare(device_, &blocks_.front()->header, sizeof(WAVEHDR));
            queued_ -= blocks_.front()->bytes.size();
            blocks_.pop_front();
        }
    }

    const WaveOut* wave_ = nullptr;
    HWAVEOUT device_ = nullptr;
    std::deque<std::unique_ptr<Block>> blocks_;
    size_t queued_ = 0;
    size_t maxQueued_ = 0;
};

class AudioRendererStandin : public StandinFilter, public IBasicAudio {
   public:
    explicit AudioRendererStandin(IUnknown* outer)
        : StandinFilter(L"Audio renderer stand-in", outer, kDirectSoundRenderer, "audio-renderer")
    {
        input_ = AddInput(L"Audio Input pin (rendered)");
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

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard state(StateLock());
        if (State() == State_Stopped) {
            std::lock_guard guard(lock_);
            bytes_ = 0;
            timed_ = false;
            nextReport_ = 0;
            const auto& type = input_->CurrentMediaType().Get();
            if (type.formattype == FORMAT_WaveFormatEx && type.cbFormat >= sizeof(WAVEFORMATEX)) {
                std::memcpy(&format_, type.pbFormat, sizeof format_);
                Log("audio-renderer format " + std::to_string(format_.nSamplesPerSec) + " Hz " +
                    std::to_string(format_.nChannels) + " channels " +
                    std::to_string(format_.wBitsPerSample) + " bits");
                // Only decoded sound is worth hearing.
                if (!PatternMode() && !sound_.Open(format_)) Log("audio-renderer no sound device");
            }
        }
        return StandinFilter::Pause();
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        std::lock_guard state(StateLock());
        HRESULT hr = StandinFilter::Stop();
        std::lock_guard guard(lock_);
        sound_.Close();
        return hr;
    }

    // Sound only, as the filter it stands for: a graph's search for a way to connect a picture
    // must not end here.
    HRESULT AcceptInput(StandinInput&, const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        BYTE* bytes = nullptr;
        if (FAILED(sample->GetPointer(&bytes))) return S_OK;
        const long length = std::max(sample->GetActualDataLength(), 0L);
        std::lock_guard guard(lock_);
        const auto now = std::chrono::steady_clock::now();
        if (bytes_ == 0) first_ = now;
        bytes_ += length;
        REFERENCE_TIME start = 0, stop = 0;
        if (sample->GetTime(&start, &stop) == S_OK) {
            // 1 ms of slack for the rounding of the times to 100 ns.
            if (timed_ && std::llabs(start - lastStop_) > 10'000) {
                Log("audio-renderer gap " + std::to_string((start - lastStop_) / 10'000) + " ms");
            }
            timed_ = true;
            lastStop_ = stop;
        }
        sound_.Play(bytes, static_cast<size_t>(length));
        // Once a second: the sound received so far against the time since its first sample.
        const long long wallMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - first_).count();
        if (wallMs >= nextReport_ && format_.nAvgBytesPerSec > 0) {
            Log("audio-renderer pcm " + std::to_string(bytes_ * 1000 / format_.nAvgBytesPerSec) +
                " ms at " + std::to_string(wallMs) + " ms");
            nextReport_ = wallMs / 1000 * 1000 + 1000;
        }
        return S_OK;
    }

   private:
    StandinInput* input_;
    std::atomic<LONG> volume_{0};
    std::mutex lock_;
    WAVEFORMATEX format_{};
    SoundOutput sound_;
    long long bytes_ = 0;
    std::chrono::steady_clock::time_point first_;
    long long nextReport_ = 0;
    bool timed_ = false;
    REFERENCE_TIME lastStop_ = 0;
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
