// A whole day and more on one channel without a resync: the output clock must keep running
// forward across every wrap of the input and of the output timestamps.

#include <gtest/gtest.h>

#include <cstdint>

#include "capture/pipeline/stream_pipeline.h"
#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

constexpr int64_t kTwo32 = int64_t{1} << 32;
constexpr int64_t kTwo33 = int64_t{1} << 33;

int64_t Read33(const uint8_t* p)
{
    return (int64_t{p[0] & 0x0E} << 29) | (int64_t{p[1]} << 22) | (int64_t{p[2] & 0xFE} << 14) |
           (int64_t{p[3]} << 7) | (int64_t{p[4]} >> 1);
}

int64_t ReadScr(const uint8_t* p)
{
    return (int64_t{p[4] & 0x38} << 27) | (int64_t{p[4] & 0x03} << 28) | (int64_t{p[5]} << 20) |
           (int64_t{p[6] & 0xF8} << 12) | (int64_t{p[6] & 0x03} << 13) | (int64_t{p[7]} << 5) |
           (int64_t{p[8]} >> 3);
}

// One output clock as the demultiplexer sees it: 33-bit values that must only go forward, by
// less than a second at a time; the sum of the steps is the time it has covered.
struct Clock {
    int64_t last = -1;
    int64_t covered = 0;
    int64_t first = -1;
    size_t count = 0;
    size_t backSteps = 0;
    size_t bigSteps = 0;

    void See(int64_t v, int64_t maxStep)
    {
        if (last >= 0) {
            const int64_t step = (v - last + kTwo33) % kTwo33;
            if (step >= kTwo32) {
                ++backSteps;
            } else {
                if (step > maxStep) ++bigSteps;
                covered += step;
            }
        } else {
            first = v;
        }
        last = v;
        ++count;
    }
};

// Reads the packs as they are written, without keeping them.
class ClockWatch final : public PipelineOutput {
   public:
    Clock scr, videoPts, audioPts;
    size_t packs = 0;

    void Write(const uint8_t* data, size_t n) override
    {
        ASSERT_EQ(n, kPackSize);
        ++packs;
        scr.See(ReadScr(data), 90000);
        size_t at = kPackHeaderSize;
        while (at + 6 <= n && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
            const uint8_t id = data[at + 3];
            const size_t length = size_t{data[at + 4]} << 8 | data[at + 5];
            if ((id == 0xE0 || id == 0xC0) && (data[at + 7] & 0x80) != 0) {
                (id == 0xE0 ? videoPts : audioPts).See(Read33(data + at + 9), 90000);
            }
            at += 6 + length;
        }
    }
};

TEST(LongRun, OutputClockRunsOnForMoreThanAFullWrap)
{
    ClockWatch watch;
    StreamPipeline pipeline(watch, QuietPipelineHooks());
    // Steps inside the sync limits keep the packet count down; audio lies 1000 ticks after
    // the picture it arrives with. The input starts just before its own (32-bit) wrap.
    constexpr int64_t kStep = 36000;
    constexpr int64_t kStart = kTwo32 - 90000 * 60;
    constexpr int64_t kSpan = kTwo33 + 90000LL * 3600;
    const test::Bytes payload = test::Filler(64);
    int64_t firstDistance = 0;
    bool haveFirst = false;
    for (int64_t t = 0; t <= kSpan; t += kStep) {
        const int64_t v = (kStart + t) % kTwo32;
        const int64_t a = (kStart + t + 1000) % kTwo32;
        ASSERT_TRUE(pipeline.VideoQueue().AppendCopy(0xE0, true, v, payload));
        ASSERT_TRUE(pipeline.AudioQueue().AppendCopy(0xC0, true, a, payload));
        pipeline.MultiplexStep();
        if (!haveFirst && watch.audioPts.last >= 0 && watch.videoPts.last >= 0) {
            firstDistance = watch.audioPts.first - watch.videoPts.first;
            haveFirst = true;
        }
    }

    EXPECT_EQ(pipeline.resyncCount(), 1u);
    EXPECT_FALSE(pipeline.waitingForSync());
    for (const Clock* clock : {&watch.scr, &watch.videoPts, &watch.audioPts}) {
        EXPECT_EQ(clock->backSteps, 0u);
        EXPECT_EQ(clock->bigSteps, 0u);
        EXPECT_GT(clock->covered, kTwo33);
    }
    // Every picture and every audio packet one step after the one before, so the distance of
    // audio to video at the end, taken on the 33-bit circle, is the one at the start.
    EXPECT_EQ(watch.videoPts.covered, static_cast<int64_t>(watch.videoPts.count - 1) * kStep);
    EXPECT_EQ(watch.audioPts.covered, static_cast<int64_t>(watch.audioPts.count - 1) * kStep);
    ASSERT_TRUE(haveFirst);
    EXPECT_EQ(firstDistance, 1000);
    const int64_t ahead =
        (static_cast<int64_t>(watch.audioPts.count) - static_cast<int64_t>(watch.videoPts.count)) *
        kStep;
    const int64_t lastDistance =
        ((watch.audioPts.last - watch.videoPts.last - ahead) % kTwo33 + kTwo33 + kTwo32) % kTwo33 -
        kTwo32;
    EXPECT_EQ(lastDistance, firstDistance);
}

}  // namespace
}  // namespace satlyx::capture
