/*
 * Records what a graph delivers instead of rendering it. The pin accepts every connection and
 * passes each sample to the filter's Write, which appends the bytes to the data file and one text
 * line to the samples file. End of stream becomes a completion event for the graph. Both files
 * close in the destructor, so their contents are sure to be complete only after the last reference
 * is gone.
 */
#include "tests/wine/capture/file_sink_filter.h"

#include <evcode.h>

#include <memory>

namespace satlyx::wine_test {

class FileSinkFilter::Pin : public framework::InputPin {
   public:
    Pin(FileSinkFilter* owner) : InputPin(owner, L"In"), owner_(owner) {}

    HRESULT GetMediaType(int position, framework::MediaType&) override
    {
        // The sink has no preferred types: position 0 already ends the list, and the upstream pin
        // has to propose one.
        return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
    }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }

   protected:
    HRESULT OnReceive(IMediaSample* sample) override { return owner_->Write(sample); }
    // A graph reports completion only once its renderers have sent this event, so a test waiting
    // for the end depends on it.
    HRESULT OnEndOfStream() override { return owner_->NotifyEvent(EC_COMPLETE, S_OK, 0); }

   private:
    FileSinkFilter* owner_;
};

IBaseFilter* FileSinkFilter::Create(const std::wstring& name, const std::string& dataPath,
                                    const std::string& samplesPath)
{
    auto* sink = new FileSinkFilter(name, dataPath, samplesPath);
    // This temporary reference keeps the object alive during the query; after the release below
    // the caller's reference is the one that remains.
    sink->NonDelegatingAddRef();
    IBaseFilter* filter = nullptr;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    sink->NonDelegatingRelease();
    return filter;
}

FileSinkFilter::FileSinkFilter(const std::wstring& name, const std::string& dataPath,
                               const std::string& samplesPath)
    : BaseFilter(name.c_str(), nullptr, CLSID_FileSinkFilter)
{
    if (!dataPath.empty()) data_ = std::fopen(dataPath.c_str(), "wb");
    samples_file_ = std::fopen(samplesPath.c_str(), "w");
    AddPin(std::make_unique<Pin>(this));
}

FileSinkFilter::~FileSinkFilter()
{
    if (data_) std::fclose(data_);
    if (samples_file_) std::fclose(samples_file_);
}

HRESULT FileSinkFilter::Write(IMediaSample* sample)
{
    BYTE* bytes = nullptr;
    if (FAILED(sample->GetPointer(&bytes))) return E_FAIL;
    const long length = sample->GetActualDataLength();
    if (data_ && length > 0) std::fwrite(bytes, 1, static_cast<size_t>(length), data_);
    // An untimed sample is logged with -1 for both times: 4096 bytes with only the sync flag set
    // give "4096 -1 -1 0 1".
    REFERENCE_TIME start = -1;
    REFERENCE_TIME end = -1;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
    if (samples_file_) {
        std::fprintf(samples_file_, "%ld %lld %lld %d %d\n", length, timed ? start : -1LL,
                     timed ? end : -1LL, sample->IsDiscontinuity() == S_OK ? 1 : 0,
                     sample->IsSyncPoint() == S_OK ? 1 : 0);
    }
    // Empty samples count too, and both totals advance even when no data file is open.
    ++samples_;
    bytes_ += length;
    return S_OK;
}

}  // namespace satlyx::wine_test
