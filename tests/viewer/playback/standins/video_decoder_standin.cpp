// The video decoder stand-in: ffmpeg.exe decodes the MPEG-2 elementary stream into 720 x 576
// YUY2 frames, stamped 40 ms apart from the first. In the pattern mode every MPEG picture start
// code becomes one frame, the known picture of its count (standin_frame.h).

// clang-format off
#include <windows.h>
#include <strmif.h>
// clang-format on
#include <amvideo.h>
#include <evcode.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

#include "ffmpeg_process.h"
#include "standin_classes.h"
#include "standin_filter.h"
#include "standin_frame.h"
#include "standin_log.h"
#include "standin_mode.h"

namespace satlyx::standins {

namespace {

constexpr REFERENCE_TIME kFrameTime = 400000;  // 25 pictures a second
constexpr size_t kFrameBytes = static_cast<size_t>(kFrameWidth) * kFrameHeight * 2;

constexpr GUID kSubtypeNv12{0x3231564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The DTV-DVD decoder's input: MPEG-2 video with a complete MPEG2VIDEOINFO block.
bool CompleteMpeg2VideoType(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_MPEG2_VIDEO ||
        type.formattype != FORMAT_MPEG2Video || !type.pbFormat ||
        type.cbFormat < offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
        return false;
    }
    const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(type.pbFormat);
    const VIDEOINFOHEADER2& header = info->hdr;
    return type.cbFormat >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + info->cbSequenceHeader &&
           header.rcSource.right > header.rcSource.left &&
           header.rcSource.bottom > header.rcSource.top &&
           header.rcTarget.right > header.rcTarget.left && header.AvgTimePerFrame > 0 &&
           header.bmiHeader.biWidth > 0 && header.bmiHeader.biHeight > 0 && info->dwProfile != 0 &&
           info->dwLevel != 0;
}

class VideoDecoderStandin : public StandinFilter {
   public:
    // `system`: the DTV-DVD decoder's behaviour, which offers VIDEOINFOHEADER2 only.
    VideoDecoderStandin(IUnknown* outer, const CLSID& clsid, bool system)
        : StandinFilter(L"Video decoder stand-in", outer, clsid, "video-decoder"), system_(system)
    {
        AddInput(L"Video Input");
        output_ = AddOutput(L"Video Output");
        if (pattern_) {
            for (int n = 0; n < kBandCount; ++n) frames_[static_cast<size_t>(n)] = StandinFrame(n);
        }
    }

    HRESULT AcceptInput(StandinInput&, const AM_MEDIA_TYPE& type) override
    {
        if (!system_) return S_OK;
        return CompleteMpeg2VideoType(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // NV12 and YUY2, both as VIDEOINFOHEADER2; the pictures made are YUY2, which the renderers'
    // stand-ins take where the real ones would take either.
    HRESULT AcceptOutput(StandinOutput&, const AM_MEDIA_TYPE& type) override
    {
        if (!system_) return S_OK;
        return type.formattype == FORMAT_VideoInfo2 &&
                       (type.subtype == MEDIASUBTYPE_YUY2 || type.subtype == kSubtypeNv12)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT OutputType(StandinOutput&, int position, framework::MediaType& type) override
    {
        if (position > (system_ ? 1 : 0)) return VFW_S_NO_MORE_ITEMS;
        AM_MEDIA_TYPE& t = type.Get();
        t.majortype = MEDIATYPE_Video;
        t.subtype = MEDIASUBTYPE_YUY2;
        t.bFixedSizeSamples = TRUE;
        t.lSampleSize = kFrameWidth * kFrameHeight * 2;
        BITMAPINFOHEADER bitmap{};
        bitmap.biSize = sizeof bitmap;
        bitmap.biWidth = kFrameWidth;
        bitmap.biHeight = kFrameHeight;
        bitmap.biPlanes = 1;
        bitmap.biBitCount = 16;
        bitmap.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
        bitmap.biSizeImage = static_cast<DWORD>(t.lSampleSize);
        if (system_ && position == 0) {
            t.subtype = kSubtypeNv12;
            t.lSampleSize = kFrameWidth * kFrameHeight * 3 / 2;
            bitmap.biBitCount = 12;
            bitmap.biCompression = MAKEFOURCC('N', 'V', '1', '2');
            bitmap.biSizeImage = static_cast<DWORD>(t.lSampleSize);
        }
        // SATLYX_STANDIN_VIDEOINFO2=1: the VIDEOINFOHEADER2 block many deinterlacers connect with.
        char videoInfo2[4] = {};
        if (system_ || (::GetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", videoInfo2,
                                                  sizeof videoInfo2) &&
                        videoInfo2[0] == '1')) {
            VIDEOINFOHEADER2 info{};
            info.AvgTimePerFrame = 400000;
            info.dwPictAspectRatioX = 4;
            info.dwPictAspectRatioY = 3;
            // Interlaced frames, the top field first: what a 576i service is.
            if (system_) info.dwInterlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First;
            info.bmiHeader = bitmap;
            type.SetFormat(FORMAT_VideoInfo2, {reinterpret_cast<const uint8_t*>(&info), sizeof info});
            return S_OK;
        }
        VIDEOINFOHEADER info{};
        info.AvgTimePerFrame = 400000;
        info.bmiHeader = bitmap;
        type.SetFormat(FORMAT_VideoInfo,
                       {reinterpret_cast<const uint8_t*>(&info), sizeof info});
        return S_OK;
    }
    long OutputBufferSize() const override { return kFrameWidth * kFrameHeight * 2; }

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard state(StateLock());
        // Without a decoder the graph still starts, and reports the error as a break of the
        // stream, which the viewer answers.
        if (State() == State_Stopped && !pattern_) StartDecoder();
        HRESULT hr = StandinFilter::Pause();
        if (FAILED(hr)) decoder_.Stop();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Stop() override
    {
        std::lock_guard state(StateLock());
        // Stopped first, so that a picture on its way out is dropped and the allocator lets go
        // of the reader thread; then ffmpeg ends and the reader with it.
        HRESULT hr = StandinFilter::Stop();
        decoder_.Stop();
        return hr;
    }

    HRESULT OnEndOfStream(StandinInput&) override
    {
        if (pattern_) return output_->DeliverEndOfStream();
        // The rest of the pictures come out, then the reader passes the end on.
        decoder_.CloseInput();
        return S_OK;
    }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        BYTE* bytes = nullptr;
        if (FAILED(sample->GetPointer(&bytes))) return S_OK;
        long length = sample->GetActualDataLength();
        if (!pattern_) {
            if (length > 0 && !decoder_.Write(bytes, static_cast<size_t>(length))) return S_FALSE;
            return S_OK;
        }
        std::lock_guard guard(lock_);
        for (long i = 0; i < length; ++i) {
            // The last three bytes seen carry start codes across sample boundaries.
            window_ = (window_ << 8) | bytes[i];
            if ((window_ & 0xFFFFFFFFu) != 0x00000100u) continue;
            const std::vector<uint8_t>& frame = frames_[static_cast<size_t>(pictures_ % kBandCount)];
            DeliverBytes(*output_, frame.data(), frame.size());
            ++pictures_;
            if (pictures_ == 1 || pictures_ % 100 == 0) {
                Log("video-decoder pictures " + std::to_string(pictures_));
            }
        }
        return S_OK;
    }

   private:
    HRESULT StartDecoder()
    {
        pictures_ = 0;
        const std::wstring program = FfmpegPath();
        // One thread and no probing, so that a picture comes out as soon as it is complete;
        // every decoded picture is passed on as it is, none doubled or dropped for the rate.
        const DWORD error = decoder_.Start(
            program,
            L"-hide_banner -nostdin -loglevel error -threads 1 -probesize 32768 -analyzeduration 0 "
            L"-f mpegvideo -i pipe:0 -vsync 0 -s 720x576 -pix_fmt yuyv422 -f rawvideo "
            L"-flush_packets 1 pipe:1",
            kFrameBytes, [this](const uint8_t* frame, size_t size) { OnPicture(frame, size); },
            [this](bool clean, DWORD code) { DecoderEnded(*output_, clean, code); });
        if (error != 0) {
            Log("video-decoder ffmpeg cannot start (error " + std::to_string(error) + "): " +
                Narrow(program));
            NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(error), 0);
            return HRESULT_FROM_WIN32(error);
        }
        Log("video-decoder ffmpeg started");
        return S_OK;
    }

    void OnPicture(const uint8_t* frame, size_t size)
    {
        const REFERENCE_TIME start = pictures_ * kFrameTime;
        const REFERENCE_TIME stop = start + kFrameTime;
        DeliverBytes(*output_, frame, size, &start, &stop);
        ++pictures_;
        if (pictures_ == 1 || pictures_ % 100 == 0) {
            Log("video-decoder pictures " + std::to_string(pictures_));
        }
    }

    const bool system_;
    const bool pattern_ = PatternMode();
    FfmpegProcess decoder_;
    StandinOutput* output_;
    std::array<std::vector<uint8_t>, kBandCount> frames_;
    std::mutex lock_;
    uint64_t window_ = 0xFFFFFFFF;
    long pictures_ = 0;
};

}  // namespace

UnknownObject* CreateVideoDecoder(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<VideoDecoderStandin>(result, outer, kOutsideVideoDecoder, false);
}

UnknownObject* CreateSystemVideoDecoder(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<VideoDecoderStandin>(result, outer, kSystemVideoDecoder, true);
}

}  // namespace satlyx::standins
