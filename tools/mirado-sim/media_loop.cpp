/*
 * Plays one medium endlessly by planning pass after pass against a fixed period. StartPass has
 * PlanPass decide how many packets fit and how late or early the pass ends; Advance steps through
 * that plan and hands the leftover lag to the next pass, while Shift turns pass, lag and
 * repetition into a timestamp offset. Seek runs through the same plans, so its pass boundaries
 * match those of Advance.
 */
#include "tools/mirado-sim/media_loop.h"

#include <charconv>

namespace satlyx::sim {

MediaLoop::MediaLoop(const PesMedia& media, uint64_t period)
    : media_(media), period_(media.Length())
{
    const uint64_t length = media.Length();
    if (!media.IsVideo() && period > 0) {
        const uint64_t difference = period > length ? period - length : length - period;
        if (difference <= kMaxFit) period_ = period;
    }
    StartPass(0, 0);
}

// With a period of 90000 and 42 packets of 2160 ticks (90720 in all), lag 0 keeps all 42 and ends
// 720 late. The next pass would start its last packet at 89280, within 1080 of the period, so it
// sends 41 and ends 720 early; the third sends 42 and ends on time.
MediaLoop::PassEnd MediaLoop::PlanPass(int64_t lag) const
{
    const size_t total = media_.Packets().size();
    const auto period = static_cast<int64_t>(period_);
    const auto start = [&](size_t i) {
        return lag + static_cast<int64_t>(media_.PacingTime(i) - media_.FirstTime());
    };
    const auto half = [&](size_t i) { return static_cast<int64_t>(media_.Duration(i) / 2); };
    PassEnd plan;
    // A packet that would begin nearer the next pass than half its length is left out.
    plan.packets = total;
    while (plan.packets > 1 && start(plan.packets - 1) - period >= -half(plan.packets - 1))
        --plan.packets;
    const size_t last = plan.packets - 1;
    int64_t end = start(last) + static_cast<int64_t>(media_.Duration(last));
    // A pass that ends more than half a packet early gets its last packet once more.
    if (plan.packets == total && media_.Duration(last) > 0) {
        while (end - period < -half(last)) {
            end += static_cast<int64_t>(media_.Duration(last));
            ++plan.repeats;
        }
    }
    plan.nextLag = end - period;
    return plan;
}

void MediaLoop::StartPass(uint64_t pass, int64_t lag)
{
    pass_ = pass;
    lag_ = lag;
    plan_ = PlanPass(lag);
    index_ = 0;
    repeat_ = 0;
}

uint64_t MediaLoop::Shift() const
{
    // The last packet keeps its index while it is repeated, so each repetition adds one duration.
    const int64_t repeated = static_cast<int64_t>(repeat_ * media_.Duration(index_));
    return static_cast<uint64_t>(static_cast<int64_t>(pass_ * period_) + lag_ + repeated);
}

void MediaLoop::Advance()
{
    if (index_ + 1 < plan_.packets) {
        ++index_;
    } else if (repeat_ < plan_.repeats) {
        ++repeat_;
    } else {
        StartPass(pass_ + 1, plan_.nextLag);
    }
}

void MediaLoop::Seek(uint64_t since)
{
    StartPass(0, 0);
    for (;;) {
        // Passes are walked one by one because each lag depends on the pass before.
        const int64_t next = static_cast<int64_t>((pass_ + 1) * period_) + plan_.nextLag;
        if (next > static_cast<int64_t>(since)) break;
        StartPass(pass_ + 1, plan_.nextLag);
    }
    const uint64_t passStart = Shift();
    const uint64_t into = since > passStart ? since - passStart : 0;
    const size_t index = media_.StartIndexFor(media_.FirstTime() + into);
    if (index >= plan_.packets) {
        // Past this pass's own packets: the next pass is about to begin.
        StartPass(pass_ + 1, plan_.nextLag);
        return;
    }
    index_ = index;
}

std::optional<uint64_t> ParseClockStart(const std::string& text)
{
    const std::string wrapPrefix = "wrap-";
    const bool beforeWrap = text.rfind(wrapPrefix, 0) == 0;
    const char* first = text.data() + (beforeWrap ? wrapPrefix.size() : 0);
    const char* last = text.data() + text.size();
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || end != last) return std::nullopt;
    constexpr uint64_t kTicksPerSecond = 90000;
    if (!beforeWrap) return value < kTimestampWrap ? std::optional(value) : std::nullopt;
    // Accepts 1 to 95443 seconds, which keeps the result within 33 bits: "wrap-10" gives
    // 8589034592.
    if (value == 0 || value > kTimestampWrap / kTicksPerSecond) return std::nullopt;
    return kTimestampWrap - value * kTicksPerSecond;
}

}  // namespace satlyx::sim
