// The video decoder stand-in: every MPEG picture start code in the elementary stream becomes one
// 720 x 576 YUY2 frame, the known picture of its count (standin_frame.h).

// clang-format off
#include <windows.h>
#include <strmif.h>
// clang-format on
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <array>
#include <mutex>

#include "standin_classes.h"
#include "standin_filter.h"
#include "standin_frame.h"
#include "standin_log.h"

namespace satlyx::standins {

namespace {

class VideoDecoderStandin : public StandinFilter {
   public:
    VideoDecoderStandin(IUnknown* outer, const CLSID& clsid)
        : StandinFilter(L"Video decoder stand-in", outer, clsid, "video-decoder")
    {
        AddInput(L"Video Input");
        output_ = AddOutput(L"Video Output");
        for (int n = 0; n < kBandCount; ++n) frames_[static_cast<size_t>(n)] = StandinFrame(n);
    }

    HRESULT OutputType(StandinOutput&, int position, framework::MediaType& type) override
    {
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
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
        // SATLYX_STANDIN_VIDEOINFO2=1: the VIDEOINFOHEADER2 block many deinterlacers connect with.
        char videoInfo2[4] = {};
        if (::GetEnvironmentVariableA("SATLYX_STANDIN_VIDEOINFO2", videoInfo2, sizeof videoInfo2) &&
            videoInfo2[0] == '1') {
            VIDEOINFOHEADER2 info{};
            info.AvgTimePerFrame = 400000;
            info.dwPictAspectRatioX = 4;
            info.dwPictAspectRatioY = 3;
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

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        BYTE* bytes = nullptr;
        if (FAILED(sample->GetPointer(&bytes))) return S_OK;
        long length = sample->GetActualDataLength();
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
    StandinOutput* output_;
    std::array<std::vector<uint8_t>, kBandCount> frames_;
    std::mutex lock_;
    uint64_t window_ = 0xFFFFFFFF;
    long pictures_ = 0;
};

}  // namespace

UnknownObject* CreateVideoDecoder(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<VideoDecoderStandin>(result, outer, kOutsideVideoDecoder);
}

UnknownObject* CreateSystemVideoDecoder(IUnknown* outer, HRESULT* result)
{
    return CreateStandin<VideoDecoderStandin>(result, outer, kSystemVideoDecoder);
}

}  // namespace satlyx::standins
