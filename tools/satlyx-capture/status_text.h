#pragma once
// The figures the viewer's status bar shows, as one line of text: resynchronisations, video and
// audio rate (the mean of the last two one-second readings, in units of 1024 bit/s) and the sync
// state from the filter's status word.

#include <cstdint>
#include <string>

namespace satlyx::capture {

class StatusText {
   public:
    // One reading: bit rates from parameter 14, resyncs and status word from parameter 12.
    std::string Update(int64_t videoBitsPerSecond, int64_t audioBitsPerSecond, int64_t resyncs,
                       int64_t syncWord);

   private:
    int64_t previousVideo_ = 0;
    int64_t previousAudio_ = 0;
};

// What the sync status word says, in words.
std::string DescribeSyncWord(int64_t syncWord);

}  // namespace satlyx::capture
