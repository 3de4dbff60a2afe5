// The demultiplexer stand-in: splits the program stream into the payloads of its video and audio
// PES packets. As the outside demultiplexer it has "Video" and "Audio" and takes the private
// command; as the system MPEG-2 demultiplexer its output pins are made through
// IMpeg2Demultiplexer and mapped to stream ids.

// clang-format off
#include <windows.h>
#include <strmif.h>
// clang-format on
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstddef>
#include <string>
#include <utility>

#include <memory>
#include <mutex>
#include <vector>

#include "common/bytes/byte_order.h"
#include "standin_classes.h"
#include "standin_filter.h"
#include "standin_log.h"
#include "viewer/playback/win/outside_interfaces_win.h"

namespace satlyx::standins {

namespace {

// Far above the longest PES packet, 6 + 65535 = 65541 bytes, so a packet still waiting for its end
// is not thrown away.
constexpr size_t kMaxPending = 1 << 20;

// The stream-id map of a system demultiplexer's output pin; its reference count is the pin's.
class StreamIdMap : public IMPEG2StreamIdMap {
   public:
    explicit StreamIdMap(StandinOutput& pin) : pin_(pin) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // A query on the map is answered by the pin, so map and pin appear to a caller as one COM
        // object.
        return pin_.QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return pin_.AddRef(); }
    // Releasing never deletes the map itself: the filter owns it in maps_, and the count held
    // through it is the pin's.
    ULONG STDMETHODCALLTYPE Release() override { return pin_.Release(); }
    HRESULT STDMETHODCALLTYPE MapStreamId(ULONG streamId, DWORD, ULONG, int) override
    {
        // The mapping is only logged. Split routes by fixed ranges of stream ids, whatever is
        // mapped here.
        Log("demultiplexer map " + Narrow(pin_.Name()) + " " + std::to_string(streamId));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnmapStreamId(ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumStreamIdMap(IEnumStreamIdMap**) override { return E_NOTIMPL; }
    StandinOutput& Pin() const { return pin_; }

   private:
    StandinOutput& pin_;
};

// The format block of a type made for an output pin, for the log: the fields a decoder needs.
std::string FormatSummary(const AM_MEDIA_TYPE& type)
{
    // dwSequenceHeader is the last, variable part of the block. A block that reaches up to it
    // already holds every field read below, so a missing sequence header is accepted.
    if (type.formattype == FORMAT_MPEG2Video && type.pbFormat &&
        type.cbFormat >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
        const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(type.pbFormat);
        const RECT& source = info->hdr.rcSource;
        const RECT& target = info->hdr.rcTarget;
        // Sizes come from the rectangles' edges: left 0, right 720, top 0, bottom 576 gives
        // "720x576".
        return "mpeg2video size " + std::to_string(type.cbFormat) + " source " +
               std::to_string(source.right - source.left) + "x" +
               std::to_string(source.bottom - source.top) + " target " +
               std::to_string(target.right - target.left) + "x" +
               std::to_string(target.bottom - target.top) + " time " +
               std::to_string(info->hdr.AvgTimePerFrame) + " profile " +
               std::to_string(info->dwProfile) + " level " + std::to_string(info->dwLevel);
    }
    if (type.formattype == FORMAT_WaveFormatEx && type.pbFormat &&
        type.cbFormat >= sizeof(WAVEFORMATEX)) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        std::string summary = "wave size " + std::to_string(type.cbFormat) + " tag " +
                              std::to_string(wave->wFormatTag) + " bytes " +
                              std::to_string(wave->nAvgBytesPerSec) + " align " +
                              std::to_string(wave->nBlockAlign) + " extra " +
                              std::to_string(wave->cbSize);
        // The layer and bit rate lie behind the plain wave header, so both the tag and the larger
        // size are checked before the cast.
        if (wave->wFormatTag == WAVE_FORMAT_MPEG && type.cbFormat >= sizeof(MPEG1WAVEFORMAT)) {
            const auto* mpeg = reinterpret_cast<const MPEG1WAVEFORMAT*>(type.pbFormat);
            summary += " layer " + std::to_string(mpeg->fwHeadLayer) + " bitrate " +
                       std::to_string(mpeg->dwHeadBitrate);
        }
        return summary;
    }
    // Also the answer for a known format type whose block is null or too short.
    return "no format";
}

// Samples arrive in OnSample, collect in pending_ and leave through Split as payloads on video_ or
// audio_. system_ is set once and decides which interface is offered and whether the outputs exist
// from the start or come from CreateOutputPin.
class DemultiplexerStandin : public StandinFilter,
                             public viewer::IPCLECommands,
                             public IMpeg2Demultiplexer {
   public:
    DemultiplexerStandin(IUnknown* outer, const CLSID& clsid, bool system)
        : StandinFilter(L"Demultiplexer stand-in", outer, clsid, "demultiplexer"), system_(system)
    {
        AddInput(L"Input");
        if (!system_) {
            video_ = AddOutput(L"Video");
            audio_ = AddOutput(L"Audio");
        }
    }

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        // Each role answers only for its own interface; a query for the other role's goes on to
        // the base class. The cast picks the right one of several COM bases.
        if (!system_ && iid == viewer::IID_IPCLECommands) {
            return framework::GetInterface(static_cast<viewer::IPCLECommands*>(this), object);
        }
        if (system_ && iid == IID_IMpeg2Demultiplexer) {
            return framework::GetInterface(static_cast<IMpeg2Demultiplexer*>(this), object);
        }
        return StandinFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE Command(int32_t a, int32_t b, int32_t c, int32_t d) override
    {
        // The four numbers are logged and accepted; they do not change what Split delivers.
        Log("demultiplexer command " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(c) + " " + std::to_string(d));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateOutputPin(AM_MEDIA_TYPE* type, LPWSTR name,
                                              IPin** pin) override
    {
        if (!type || !name || !pin) return E_POINTER;
        std::wstring pinName(name);
        StandinOutput* output = AddOutput(pinNames_.emplace_back(pinName).c_str());
        // Only these exact names connect a pin to Split. A pin of another name is made and logged
        // but gets no data, and a later pin of the same name takes the earlier one's place.
        if (pinName == L"Video") video_ = output;
        if (pinName == L"Audio") audio_ = output;
        // The pin offers the type it was made with, as the real one does.
        pinTypes_.emplace_back(output, framework::MediaType(*type));
        Log("demultiplexer pin " + Narrow(pinName) + " " + FormatSummary(*type));
        *pin = output;
        // This reference belongs to the caller, who releases it.
        output->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputPinMediaType(LPWSTR, AM_MEDIA_TYPE*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteOutputPin(LPWSTR) override { return E_NOTIMPL; }

    HRESULT OutputPinInterface(StandinOutput& pin, REFIID iid, void** object) override;

    HRESULT OutputType(StandinOutput& pin, int position, framework::MediaType& type) override
    {
        // Each pin offers a single type, at position 0.
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        // Pins from CreateOutputPin are found here by address; the fixed pins have no entry and
        // get the plain MPEG-2 types below.
        for (const auto& [owner, made] : pinTypes_) {
            if (owner == &pin) {
                type = made;
                return S_OK;
            }
        }
        AM_MEDIA_TYPE& t = type.Get();
        const bool video = &pin == video_;
        t.majortype = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
        t.subtype = video ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG2_AUDIO;
        // Payloads differ in length from packet to packet.
        t.bFixedSizeSamples = FALSE;
        t.lSampleSize = 0;
        return S_OK;
    }
    long OutputBufferSize() const override { return 512 * 1024; }

    HRESULT STDMETHODCALLTYPE Pause() override
    {
        std::lock_guard state(StateLock());
        // As a real demultiplexer: a start after a stop is a new stream (the graph kept for
        // another service), and a packet the stopped stream left half is not its beginning.
        if (State() == State_Stopped) {
            // Pausing from running skips this, because the rest of a half packet is still to come.
            // The lock order is state lock, then lock_.
            std::lock_guard guard(lock_);
            pending_.clear();
        }
        return StandinFilter::Pause();
    }

    HRESULT OnSample(StandinInput&, IMediaSample* sample) override
    {
        BYTE* bytes = nullptr;
        if (FAILED(sample->GetPointer(&bytes))) return S_OK;
        long length = sample->GetActualDataLength();
        std::lock_guard guard(lock_);
        // A sample may begin or end inside a packet, so its bytes join what the last one left. A
        // negative length counts as empty.
        pending_.insert(pending_.end(), bytes, bytes + std::max(length, 0L));
        Split();
        return S_OK;
    }

   private:
    // Takes every whole pack header and PES packet from the front of the pending bytes.
    void Split()
    {
        size_t at = 0;
        const size_t n = pending_.size();
        const uint8_t* p = pending_.data();
        // A start code is 00 00 01 and an id. Up to three bytes at the end stay pending, as they
        // may begin the next one.
        while (at + 4 <= n) {
            if (!(p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1)) {
                ++at;
                continue;
            }
            const uint8_t code = p[at + 3];
            if (code == 0xBA) {
                if (at + 14 > n) break;
                at += 14 + (p[at + 13] & 7);
                continue;
            }
            // The program end code has no length field, just its four bytes.
            if (code == 0xB9) {
                at += 4;
                continue;
            }
            // Ids below 0xBB carry no packet length to skip by, so the search goes on byte by
            // byte.
            if (code < 0xBB) {
                ++at;
                continue;
            }
            if (at + 6 > n) break;
            // The length field counts the bytes after itself: 07 EC is 2028, so the whole packet
            // is 2034 bytes.
            const size_t length = 6 + GetUInt16BE(p + at + 4);
            // An incomplete packet stays at the front of pending_ until later samples complete it.
            if (at + length > n) break;
            const bool isVideo = code >= 0xE0 && code <= 0xEF;
            const bool isAudio = (code >= 0xC0 && code <= 0xDF) || code == 0xBD;
            // Nine bytes are needed to read the header length at offset 8. Other streams, such as
            // padding, are stepped over whole.
            if ((isVideo || isAudio) && length >= 9) {
                // With 5 in that byte the payload starts at 14.
                size_t header = 9 + p[at + 8];
                // Dolby Digital in a private stream: the sub-stream id and the frame count and
                // offset before the frames are the program stream's, not the decoder's.
                if (code == 0xBD && header + 4 <= length && (p[at + header] & 0xF8) == 0x80) {
                    header += 4;
                }
                // A header claiming more than the packet holds drops the payload, but the packet
                // is still skipped.
                if (header <= length) {
                    StandinOutput* out = isVideo ? video_ : audio_;
                    if (out) DeliverBytes(*out, p + at + header, length - header);
                }
            }
            at += length;
        }
        // Erased only after the loop, because p points into pending_ during the deliveries.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
        if (pending_.size() > kMaxPending) pending_.clear();
    }

    bool system_;
    StandinOutput* video_ = nullptr;
    StandinOutput* audio_ = nullptr;
    std::vector<std::wstring> pinNames_;
    std::vector<std::pair<StandinOutput*, framework::MediaType>> pinTypes_;
    // Guards pending_ and maps_.
    std::mutex lock_;
    std::vector<uint8_t> pending_;
    // Held by pointer so that a map's address stays the same when the vector grows; callers keep
    // that address.
    std::vector<std::unique_ptr<StreamIdMap>> maps_;
};

HRESULT DemultiplexerStandin::OutputPinInterface(StandinOutput& pin, REFIID iid, void** object)
{
    if (!system_ || iid != IID_IMPEG2StreamIdMap) return E_NOINTERFACE;
    // One map per pin, kept as long as the filter.
    std::lock_guard guard(lock_);
    // Asking the same pin again gives the same map.
    for (auto& map : maps_) {
        if (&map->Pin() == &pin) return framework::GetInterface(map.get(), object);
    }
    maps_.push_back(std::make_unique<StreamIdMap>(pin));
    return framework::GetInterface(maps_.back().get(), object);
}

}  // namespace

framework::UnknownObject* CreateDemultiplexer(IUnknown* outer, HRESULT* result)
{
    // False selects the role with fixed pins and the private command.
    return CreateStandin<DemultiplexerStandin>(result, outer, kOutsideDemultiplexer, false);
}

framework::UnknownObject* CreateSystemDemultiplexer(IUnknown* outer, HRESULT* result)
{
    // True selects the role whose pins the caller creates.
    return CreateStandin<DemultiplexerStandin>(result, outer, kSystemDemultiplexer, true);
}

}  // namespace satlyx::standins
