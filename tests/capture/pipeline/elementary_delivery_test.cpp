/*
 * Checks the path that hands queued audio and video payloads to the output queue as plain
 * elementary streams, without building packs. Tests push packets into the pipeline's own queues,
 * call a deliver method, then drain the sample queue and compare bytes. Audio is held back until a
 * frame header is found, and that state lasts across deliveries and resets, so the order of pushes
 * and deliveries within a test matters.
 */
#include <gtest/gtest.h>

#include "capture/pipeline/stream_pipeline.h"
#include "capture/queue/sample_queue.h"
#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

using test::Append;
using test::Bytes;

class ElementaryDeliveryTest : public ::testing::Test {
   protected:
    ElementaryDeliveryTest() { queue.Allocate(1 << 20, 1); }

    PipelineHooks Hooks()
    {
        PipelineHooks hooks = QuietPipelineHooks();
        hooks.audioMarker = [this] { ++markers; };
        return hooks;
    }
    void QueueAudio(uint8_t id, const Bytes& payload)
    {
        pipeline.AudioQueue().Push(test::Queued(id, 1000, payload));
    }
    Bytes Payload(Bytes start, size_t filler = 40)
    {
        Append(start, test::Filler(filler));
        return start;
    }

    int markers = 0;
    // The wait callback returns at once, so no test sleeps. The queue is declared before the
    // pipeline that points to it and is therefore destroyed after it.
    SampleQueue queue{[](std::chrono::milliseconds) {}};
    StreamPipeline pipeline{&queue, Hooks()};
};

TEST_F(ElementaryDeliveryTest, VideoPayloadsPassInQueueOrder)
{
    Bytes expected;
    for (uint8_t i = 0; i < 3; ++i) {
        // Lengths of 700, 701 and 702 bytes with different seeds make a swapped or shortened
        // payload show up in the comparison.
        const Bytes payload = test::Filler(700 + i, i);
        pipeline.VideoQueue().Push(test::Queued(0xE0, 1000 + i, payload, i == 0));
        Append(expected, payload);
    }
    pipeline.DeliverVideoElementary();
    EXPECT_TRUE(pipeline.VideoQueue().Empty());
    EXPECT_EQ(test::Drain(queue), expected);
}

TEST_F(ElementaryDeliveryTest, AudioStartsAtTheFirstFrameAndMarksTheMarkerFrame)
{
    // Two stray bytes precede the 0xFF 0xFD header; they must be dropped, which is why the
    // expected output starts at begin() + 2.
    const Bytes first = Payload({0x12, 0x34, 0xFF, 0xFD, 0xA0, 0x00});
    const Bytes plain = Payload({0xFF, 0xFD, 0x90, 0x00});
    const Bytes marker = Payload({0xFF, 0xFD, 0xA0, 0x04});
    QueueAudio(0xC0, first);
    pipeline.DeliverAudioElementary();
    EXPECT_EQ(pipeline.audioSampleRate(), 44100);
    EXPECT_TRUE(pipeline.audioElementarySynced());
    EXPECT_EQ(markers, 0) << "the marker test applies only after the first frame is found";
    EXPECT_EQ(queue.Mark(), -1);
    EXPECT_EQ(test::Drain(queue), Bytes(first.begin() + 2, first.end()));

    QueueAudio(0xC0, plain);
    QueueAudio(0xC0, marker);
    pipeline.DeliverAudioElementary();
    EXPECT_EQ(markers, 1);
    EXPECT_TRUE(pipeline.AudioQueue().Empty());

    // The mark sits where the marker frame begins.
    Bytes out(plain.size() + marker.size());
    bool hit = false;
    // The buffer has room for both 44-byte frames, so a read that stops after 44 bytes was stopped
    // by the mark and not by the buffer size.
    EXPECT_EQ(queue.ReadToMark(0, out.data(), out.size(), &hit), plain.size());
    EXPECT_TRUE(hit);
    queue.ClearMark();
    EXPECT_EQ(queue.Read(0, out.data(), marker.size()), marker.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(marker.size())), marker);
}

TEST_F(ElementaryDeliveryTest, SampleRateComesFromTheFirstFrameHeader)
{
    const struct {
        uint8_t byte2;
        int32_t rate;
    } cases[] = {{0x90, 44100}, {0x94, 48000}, {0x98, 32000}, {0x9C, 0}};
    // Each case needs a new pipeline because the rate is taken once, from the first frame. Bits 2
    // and 3 of the third header byte select it: 0x94 has 01 there and gives 48000, while the
    // reserved value 11 in 0x9C gives 0.
    for (const auto& c : cases) {
        StreamPipeline fresh(nullptr, QuietPipelineHooks());
        fresh.AudioQueue().Push(test::Queued(0xC0, 1000, Payload({0xFF, 0xFC, c.byte2, 0x00})));
        fresh.DeliverAudioElementary();
        EXPECT_EQ(fresh.audioSampleRate(), c.rate) << int{c.byte2};
    }
}

TEST_F(ElementaryDeliveryTest, DolbyWaitsForItsSyncWord)
{
    QueueAudio(0xBD, Payload({0x0B, 0x78, 0x00}));
    // Neither a near miss (0x0B 0x78) nor a lone 0x0B may count as the sync word 0x0B 0x77.
    QueueAudio(0xBD, Payload({0x01, 0x0B}));
    pipeline.DeliverAudioElementary();
    EXPECT_TRUE(test::Drain(queue).empty());
    EXPECT_FALSE(pipeline.audioElementarySynced());

    const Bytes synced = Payload({0x55, 0x0B, 0x77, 0x10});
    QueueAudio(0xBD, synced);
    pipeline.DeliverAudioElementary();
    EXPECT_EQ(test::Drain(queue), Bytes(synced.begin() + 1, synced.end()));
    EXPECT_EQ(pipeline.audioSampleRate(), 0) << "the rate is read from MPEG headers only";
}

TEST_F(ElementaryDeliveryTest, ResetKeepsTheFoundFrame)
{
    QueueAudio(0xC0, Payload({0xFF, 0xFD, 0x94, 0x00}));
    pipeline.DeliverAudioElementary();
    pipeline.ResetPipeline();
    EXPECT_TRUE(pipeline.audioElementarySynced());
    EXPECT_EQ(pipeline.audioSampleRate(), 48000);
}

}  // namespace
}  // namespace satlyx::capture
