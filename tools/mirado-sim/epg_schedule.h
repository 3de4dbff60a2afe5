#pragma once
// The programme guide of each channel: a channel's programme templates repeat back to back from
// an anchor before the simulator started, so the guide covers any moment of a long run; events
// with a fixed start stand as given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mirado-sim/sim_config.h"

namespace satlyx::sim {

struct EpgEvent {
    uint16_t id = 0;  // always four hexadecimal digits (0x1000..0xffff)
    int64_t start = 0;
    uint32_t duration = 0;  // seconds
    const ProgrammeTemplate* programme = nullptr;
};

class EpgSchedule {
   public:
    // anchor: Unix time from which the repeated programmes start.
    EpgSchedule(const std::vector<Channel>& channels, int64_t anchor);

    // Events of a channel that overlap [from, to), in time order.
    std::vector<EpgEvent> Between(size_t channel, int64_t from, int64_t to) const;
    // The running event and the ones after it, up to `count` in all.
    std::vector<EpgEvent> FromNow(size_t channel, int64_t now, size_t count) const;
    std::optional<EpgEvent> Find(size_t channel, uint16_t id, int64_t now) const;
    bool HasGuide(size_t channel) const { return !channels_[channel].programmes.empty(); }

    // Anchor used by the simulator: a whole hour three hours before `now`.
    static int64_t AnchorFor(int64_t now) { return (now / 3600) * 3600 - 3 * 3600; }

   private:
    const std::vector<Channel>& channels_;
    int64_t anchor_;
};

}  // namespace satlyx::sim
