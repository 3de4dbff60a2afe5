#pragma once
// The media the streaming server sends, by name ("video-16x9" is DIR/video-16x9.pes). Each file
// is read once; a missing file is replaced by a synthetic stream of the same kind, with a warning.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/mirado-sim/pes_media.h"

namespace satlyx::sim {

class MediaLibrary {
   public:
    using Warn = std::function<void(const std::string&)>;
    MediaLibrary(std::string directory, Warn warn);

    // Loads every named medium now, so the clock base is fixed before any stream starts.
    // False with an error when a file exists but is not a PES stream.
    bool Preload(const std::vector<std::string>& names, std::string& error);
    const PesMedia* Get(const std::string& name);
    // Earliest first timestamp of all loaded media: the timeline's origin for pacing.
    uint64_t ClockBase() const { return clockBase_; }
    // The length of one pass of every looping stream: the longest video's running time (0
    // without video), so audio and video stay in step pass after pass.
    uint64_t LoopPeriod() const { return loopPeriod_; }

   private:
    std::string directory_;
    Warn warn_;
    std::map<std::string, std::unique_ptr<PesMedia>> media_;
    uint64_t clockBase_ = 0;
    uint64_t loopPeriod_ = 0;
};

}  // namespace satlyx::sim
