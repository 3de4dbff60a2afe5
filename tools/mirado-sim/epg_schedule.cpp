/*
 * Computes guide events on demand from the programme templates. Between builds and sorts the
 * events of a time window; FromNow and Find both pick from its result. Ids follow from channel and
 * slot number, so an event keeps its id from query to query.
 */
#include "tools/mirado-sim/epg_schedule.h"

#include <algorithm>

namespace satlyx::sim {
namespace {

constexpr uint32_t kSlotsPerChannel = 0x200;

uint16_t EventId(size_t channel, uint64_t slot)
{
    // Channel 1, slot 0 gives n = 512 and id 0x1200. Slots wrap after 512 and channels after 120,
    // which keeps ids within 0x1000..0xffff.
    const uint64_t n = (channel * kSlotsPerChannel + slot % kSlotsPerChannel) % 0xF000;
    return static_cast<uint16_t>(0x1000 + n);
}

}  // namespace

EpgSchedule::EpgSchedule(const std::vector<Channel>& channels, int64_t anchor)
    : channels_(channels), anchor_(anchor)
{
}

std::vector<EpgEvent> EpgSchedule::Between(size_t channel, int64_t from, int64_t to) const
{
    std::vector<EpgEvent> events;
    const auto& programmes = channels_[channel].programmes;
    std::vector<const ProgrammeTemplate*> repeating;
    uint64_t fixedSlot = 0;
    for (const auto& p : programmes) {
        if (p.start) {
            // Fixed events take slots from 511 downwards, away from the repeating ones that count
            // up from 0. A slot is used up even when its event misses the window, so ids do not
            // depend on the query.
            EpgEvent e{EventId(channel, kSlotsPerChannel - 1 - fixedSlot++), *p.start,
                       p.minutes * 60, &p};
            if (e.start < to && e.start + e.duration > from) events.push_back(e);
        } else {
            repeating.push_back(&p);
        }
    }
    if (!repeating.empty()) {
        int64_t cycle = 0;
        for (const auto* p : repeating) cycle += int64_t{p->minutes} * 60;
        // Start at the cycle that holds `from`, so long runs do not walk from the anchor.
        const int64_t cycles = from > anchor_ ? (from - anchor_) / cycle : 0;
        int64_t t = anchor_ + cycles * cycle;
        // With programmes of 30 and 60 minutes and `from` 12000 s after the anchor, cycle is 5400,
        // cycles 2, t 10800 s after the anchor and slot 4, just as if walked from the anchor.
        uint64_t slot = static_cast<uint64_t>(cycles) * repeating.size();
        for (size_t i = 0; t < to; ++slot, i = (i + 1) % repeating.size()) {
            const auto duration = repeating[i]->minutes * 60;
            if (t + duration > from)
                events.push_back({EventId(channel, slot), t, duration, repeating[i]});
            t += duration;
        }
    }
    std::sort(events.begin(), events.end(),
              [](const EpgEvent& a, const EpgEvent& b) { return a.start < b.start; });
    return events;
}

std::vector<EpgEvent> EpgSchedule::FromNow(size_t channel, int64_t now, size_t count) const
{
    auto events = Between(channel, now, now + 48 * 3600);
    if (events.size() > count) events.resize(count);
    return events;
}

std::optional<EpgEvent> EpgSchedule::Find(size_t channel, uint16_t id, int64_t now) const
{
    // Ids recur once the slots wrap, so the search stays within a day either side of now and takes
    // the earliest match.
    for (const auto& e : Between(channel, now - 24 * 3600, now + 24 * 3600))
        if (e.id == id) return e;
    return std::nullopt;
}

}  // namespace satlyx::sim
