#pragma once
// A stand-in renderer for graph tests: one input pin that takes any media type, writes every
// sample's bytes to a file and one line per sample (size, times, flags) to a second file.

#include <cstdio>
#include <string>

#include "capture/framework/win/base_filter.h"
#include "capture/framework/win/input_pin.h"

namespace satlyx::wine_test {

// {5E0C1B7A-7A0C-4C1E-9A43-2C4F5D7B8A11}: used only inside the test programs.
inline constexpr GUID CLSID_FileSinkFilter{
    0x5E0C1B7A, 0x7A0C, 0x4C1E, {0x9A, 0x43, 0x2C, 0x4F, 0x5D, 0x7B, 0x8A, 0x11}};

class FileSinkFilter : public framework::BaseFilter {
   public:
    // Returns the filter with one reference held by the caller. An empty data path keeps only
    // the sample lines (for the colour bars, which come as fast as they are taken).
    static IBaseFilter* Create(const std::wstring& name, const std::string& dataPath,
                               const std::string& samplesPath);
    ~FileSinkFilter() override;

    long Samples() const { return samples_; }
    long long Bytes() const { return bytes_; }

   private:
    class Pin;
    FileSinkFilter(const std::wstring& name, const std::string& dataPath,
                   const std::string& samplesPath);
    HRESULT Write(IMediaSample* sample);

    std::FILE* data_ = nullptr;
    std::FILE* samples_file_ = nullptr;
    long samples_ = 0;
    long long bytes_ = 0;
};

}  // namespace satlyx::wine_test
