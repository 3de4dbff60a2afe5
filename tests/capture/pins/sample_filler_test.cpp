/*
 * Drives PinSampleFiller without threads or real time: a fake environment serves as both its
 * source and its services, and a fake queue supplies bytes whose values follow from their
 * position. OnWorkerStart pauses until a first sample is queued or a limit runs out, and each Fill
 * returns a sample whose length, times and flags are checked. The fake clock moves only inside
 * Wait, so the recorded waits show how long a pin polled. The last test repeats the mark case with
 * a real SampleQueue behind its reader.
 */
#include "capture/pins/sample_filler.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "capture/pins/output_queue_reader.h"

namespace satlyx::pins {
namespace {

// A byte stream with one reader and an optional mark, like the output queue.
class FakeQueue : public ProgrammeQueue {
   public:
    // Bytes are never removed, so positions in the stream are plain indexes into this vector.
    std::vector<uint8_t> bytes;
    size_t readPosition = 0;
    // Absolute index of the first byte behind the mark; -1 means that no mark is set.
    long mark = -1;

    void Append(size_t count)
    {
        // Each byte is its own index modulo 256, so buffer[1] == 1 tells a test that reading began
        // at byte 0.
        for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(bytes.size()));
    }
    bool HasData(int reader, uint32_t count) override
    {
        // Reader 0 alone ever has data, so a pin asking for another reader would poll in vain. The
        // subtraction is unsigned and relies on readPosition staying within the stream.
        return reader == 0 && bytes.size() - readPosition >= count;
    }
    uint32_t Read(int, uint8_t* destination, uint32_t count) override
    {
        // The caller has to ask HasData for the same count first; nothing is clipped here.
        std::copy_n(bytes.begin() + static_cast<long>(readPosition), count, destination);
        readPosition += count;
        return count;
    }
    uint32_t ReadToMark(int reader, uint8_t* destination, uint32_t count, bool& hitMark) override
    {
        // With the mark at 300, position 0 and a count of 1152, the read is cut to 300 bytes. A
        // mark exactly at the end of the request is no hit yet; the next read meets it and gets 0
        // bytes. The mark must not lie before readPosition.
        hitMark = mark >= 0 && static_cast<size_t>(mark) < readPosition + count;
        if (hitMark) count = static_cast<uint32_t>(static_cast<size_t>(mark) - readPosition);
        return Read(reader, destination, count);
    }
    // ReadToMark leaves the mark in place, so the pin has to call this after a hit.
    void ClearMark() override { mark = -1; }
};

class FakeEnvironment : public PinSource, public PinServices {
   public:
    bool threadEnded = false;
    bool restorePlayback = true;
    int32_t width = 720;
    int32_t height = 576;
    FakeQueue queue;
    bool hasQueue = true;
    int64_t sampleClock = 123456;
    int aborts = 0;
    std::vector<uint32_t> waits;
    int stopAfterWaits = -1;  // the worker is asked to stop after this many waits
    // Negative means never, since no number of waits can equal it.
    int endThreadAfterWaits = -1;
    uint32_t nowMs = 5000;
    std::function<void()> onWait;  // the stream thread at work while the pin waits

    bool StreamThreadEnded() const override { return threadEnded; }
    bool RestorePlayback() const override { return restorePlayback; }
    int32_t PictureWidth() const override { return width; }
    int32_t PictureHeight() const override { return height; }
    ProgrammeQueue* OutputQueue() override { return hasQueue ? &queue : nullptr; }
    int64_t SampleClock() const override { return sampleClock; }
    void NotifyErrorAbort() override { ++aborts; }
    uint32_t NowMs() override { return nowMs; }
    // The clock jumps by the requested time, so a poll of fifteen seconds costs nothing. onWait
    // runs before the return, so bytes it queues are there when the pin looks again. False asks
    // the worker to stop: with stopAfterWaits = 3 that happens on the third wait.
    bool Wait(uint32_t milliseconds) override
    {
        nowMs += milliseconds;
        if (onWait) onWait();
        waits.push_back(milliseconds);
        if (static_cast<int>(waits.size()) == endThreadAfterWaits) threadEnded = true;
        return stopAfterWaits < 0 || static_cast<int>(waits.size()) < stopAfterWaits;
    }
};

class PinFill : public testing::Test {
   protected:
    FakeEnvironment env;
    // Large enough for a 720 x 576 picture as well: 147456 * 6 = 884736 against 829440 bytes.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(147456 * 6, 0);

    FilledSample Fill(PinSampleFiller& pin, int32_t size = 147456)
    {
        return pin.Fill(buffer.data(), size);
    }
};

TEST_F(PinFill, WorkerStartPausesAndClearsTheState)
{
    for (PinKind kind : {PinKind::ColourBars, PinKind::EmptyAudio}) {
        FakeEnvironment local;
        PinSampleFiller pin(kind, local, local);
        // Ending before starting checks that a start leaves the pin fresh after an earlier run.
        // These two kinds do not look for queued data, so their pause is one single wait.
        pin.OnWorkerEnd();
        pin.OnWorkerStart();
        EXPECT_EQ(local.waits, std::vector<uint32_t>{3500});
        EXPECT_FALSE(pin.Stopped());
        EXPECT_EQ(pin.StreamTime(), 0);
    }
}

TEST_F(PinFill, ProgrammePinsStartAsSoonAsTheirFirstSampleIsQueued)
{
    struct Case {
        const char* what;
        PinKind kind;
        size_t queuedAtStart;
        size_t queuedPerWait;
        uint32_t waitedMs;
    };
    // The waited times fit polls of 5 ms: 16384 bytes per wait reach 65536 after four waits, 20
    // ms, and audio goes from 1000 over 1100 to 1200, past its 1152 bytes, in two. With one byte
    // missing for good the pause runs to its limit of 3500 ms.
    const Case cases[] = {
        {"first sample already there", PinKind::ProgramStream, 65536, 0, 0},
        {"program stream arriving", PinKind::ProgramStream, 0, 2048 * 8, 20},
        {"video arriving", PinKind::VideoElementary, 0, 131072 / 4, 10},
        {"one audio block", PinKind::AudioElementary, 1000, 100, 10},
        {"one byte short for good", PinKind::ProgramStream, 65535, 0, 3500},
    };
    for (const Case& c : cases) {
        FakeEnvironment local;
        local.queue.Append(c.queuedAtStart);
        local.onWait = [&] { local.queue.Append(c.queuedPerWait); };
        PinSampleFiller pin(c.kind, local, local);
        pin.OnWorkerStart();
        uint32_t waited = 0;
        for (uint32_t ms : local.waits) waited += ms;
        EXPECT_EQ(waited, c.waitedMs) << c.what;
        EXPECT_EQ(local.queue.readPosition, 0u) << c.what;  // the pause reads nothing
    }
    // A stop during the pause ends it at once.
    FakeEnvironment local;
    // The third wait returns false, and no fourth may follow although most of the 3500 ms are
    // left.
    local.stopAfterWaits = 3;
    PinSampleFiller pin(PinKind::ProgramStream, local, local);
    pin.OnWorkerStart();
    EXPECT_EQ(local.waits.size(), 3u);
}

TEST_F(PinFill, AfterAWorkerStartTheFirstSampleIsShorterAndTheBytesRunOn)
{
    struct Case {
        PinKind kind;
        std::vector<int32_t> lengths;
    };
    // The first sample after a start is cut to 65536 bytes for the two larger kinds; audio blocks
    // of 1152 keep their size. One round takes up to 65536 + 2 * 147456 = 360448 of the 442368
    // bytes queued for it.
    const Case cases[] = {
        {PinKind::ProgramStream, {65536, 147456, 147456}},
        {PinKind::VideoElementary, {65536, 131072, 131072}},
        {PinKind::AudioElementary, {1152, 1152, 1152}},
    };
    for (const Case& c : cases) {
        FakeEnvironment local;
        local.queue.Append(147456 * 3);
        PinSampleFiller pin(c.kind, local, local);
        for (int start = 0; start < 2; ++start) {  // every worker start begins anew
            pin.OnWorkerStart();
            // The second start goes on with bytes the first round left, so the position is read
            // anew and not assumed to be 0.
            size_t read = local.queue.readPosition;
            for (int32_t length : c.lengths) {
                const FilledSample s = pin.Fill(buffer.data(), 147456);
                EXPECT_EQ(s.dataLength, length);
                read += static_cast<size_t>(length);
                EXPECT_EQ(local.queue.readPosition, read);
            }
            local.queue.Append(147456 * 3);
        }
    }
}

TEST_F(PinFill, ProgrammePinsReadTheirBlockSize)
{
    for (PinKind kind : {PinKind::ProgramStream, PinKind::VideoElementary}) {
        FakeEnvironment local;
        local.queue.Append(147456 * 2);
        PinSampleFiller pin(kind, local, local);
        // Without OnWorkerStart the first sample has the full block size at once, 147456 or 131072
        // bytes. Its time starts and ends at the sample clock, and its media time stays zero.
        const FilledSample s = pin.Fill(buffer.data(), 147456);
        const uint32_t block = ProgrammeBlockSize(kind);
        EXPECT_TRUE(s.delivered);
        EXPECT_EQ(s.dataLength, static_cast<int32_t>(block));
        EXPECT_EQ(local.queue.readPosition, block);
        EXPECT_EQ(s.sampleTime, (TimeRange{123456, 123456}));
        EXPECT_EQ(s.mediaTime, (TimeRange{0, 0}));
        EXPECT_EQ(s.syncPoint, true);
        EXPECT_EQ(buffer[1], 1);
    }
}

TEST_F(PinFill, ProgramStreamWaitsForAWholeBlock)
{
    env.queue.Append(147455);
    env.stopAfterWaits = 50;  // lets the test end the poll
    PinSampleFiller pin(PinKind::ProgramStream, env, env);
    // A stop request ends the poll with an empty sample that still counts as delivered, and
    // without an abort, so the same pin can go on filling afterwards.
    FilledSample s = Fill(pin);
    EXPECT_EQ(s.dataLength, 0);
    EXPECT_TRUE(s.delivered);
    EXPECT_EQ(env.waits.size(), 50u);
    EXPECT_EQ(env.aborts, 0);
    EXPECT_EQ(env.queue.readPosition, 0u);

    env.queue.Append(1);
    // The 50 waits stay on record, so under the old limit any further wait would return false at
    // once.
    env.stopAfterWaits = -1;
    s = Fill(pin);
    EXPECT_EQ(s.dataLength, 147456);
}

TEST_F(PinFill, AudioStopsAtTheMarkWithDiscontinuity)
{
    env.queue.Append(5000);
    env.queue.mark = 300;
    PinSampleFiller pin(PinKind::AudioElementary, env, env);
    FilledSample s = Fill(pin);
    EXPECT_EQ(s.dataLength, 300);
    EXPECT_EQ(s.discontinuity, true);
    // If the pin left the mark at 300, each read below would stop there with 0 bytes.
    EXPECT_EQ(env.queue.mark, -1);
    for (int i = 0; i < 2; ++i) {
        s = Fill(pin);
        EXPECT_EQ(s.dataLength, 1152);
        EXPECT_EQ(s.discontinuity, false);
    }
}

TEST_F(PinFill, NoDataForFifteenSecondsAbortsThenFails)
{
    // 3000 waits of 5 ms make the fifteen seconds. The call that times out still delivers an empty
    // sample and sends the one abort; only the call after it fails.
    PinSampleFiller pin(PinKind::VideoElementary, env, env);
    FilledSample s = Fill(pin);
    EXPECT_TRUE(s.delivered);
    EXPECT_EQ(s.dataLength, 0);
    EXPECT_EQ(env.waits.size(), 3000u);
    EXPECT_EQ(env.aborts, 1);
    EXPECT_TRUE(pin.Stopped());

    s = Fill(pin);
    EXPECT_FALSE(s.delivered);
    EXPECT_EQ(env.waits.back(), 5u);
}

TEST_F(PinFill, StreamEndWhilePollingGivesUpAtOnce)
{
    // The seventh wait ends the stream thread, so the poll has to check the thread again after
    // waiting and not run on to its 3000 waits.
    env.endThreadAfterWaits = 7;
    PinSampleFiller pin(PinKind::ProgramStream, env, env);
    const FilledSample s = Fill(pin);
    EXPECT_EQ(s.dataLength, 0);
    EXPECT_EQ(env.waits.size(), 7u);
    EXPECT_EQ(env.aborts, 1);
    EXPECT_TRUE(pin.Stopped());
}

TEST_F(PinFill, EndedStreamOrNoPlaybackAbortsEveryPin)
{
    for (const bool threadEnded : {true, false}) {
        for (PinKind kind : {PinKind::ProgramStream, PinKind::ColourBars, PinKind::EmptyAudio}) {
            FakeEnvironment local;
            local.queue.Append(147456);
            local.threadEnded = threadEnded;
            // Exactly one condition fails in each round: the ended thread in the first, the
            // missing playback in the second. A whole block is queued, so the failure is not for
            // want of data, and the pins that never read the queue abort too.
            local.restorePlayback = threadEnded;
            PinSampleFiller pin(kind, local, local);
            const FilledSample s = pin.Fill(buffer.data(), 147456);
            EXPECT_FALSE(s.delivered);
            EXPECT_EQ(s.dataLength, 0);
            EXPECT_EQ(local.aborts, 1);
            EXPECT_EQ(local.waits, std::vector<uint32_t>{5});
            EXPECT_EQ(local.queue.readPosition, 0u);
        }
    }
}

TEST_F(PinFill, EmptySamplesWithoutReading)
{
    struct Case {
        const char* what;
        PinKind kind;
        int32_t bufferSize;
        bool hasQueue;
    };
    // Each row ends without a wait, unlike a pin that polls for data. The first buffer is one byte
    // below 147456; the audio row shows that the same minimum holds there, although 1152 bytes
    // would take a whole audio block.
    const Case cases[] = {{"small buffer", PinKind::ProgramStream, 147455, true},
                          {"small buffer for audio", PinKind::AudioElementary, 1152, true},
                          {"no queue", PinKind::VideoElementary, 147456, false},
                          {"empty audio pin", PinKind::EmptyAudio, 147456, true}};
    for (const Case& c : cases) {
        FakeEnvironment local;
        local.queue.Append(147456 * 2);
        local.hasQueue = c.hasQueue;
        PinSampleFiller pin(c.kind, local, local);
        const FilledSample s = pin.Fill(buffer.data(), c.bufferSize);
        EXPECT_TRUE(s.delivered) << c.what;
        EXPECT_EQ(s.dataLength, 0) << c.what;
        EXPECT_EQ(local.queue.readPosition, 0u) << c.what;
        EXPECT_TRUE(local.waits.empty()) << c.what;
    }
}

TEST_F(PinFill, ColourBarsAdvanceFortyMillisecondsPerPicture)
{
    PinSampleFiller pin(PinKind::ColourBars, env, env);
    const int32_t size = 720 * 576 * 2;
    for (int64_t frame = 0; frame < 3; ++frame) {
        const FilledSample s = pin.Fill(buffer.data(), size);
        EXPECT_TRUE(s.delivered);
        EXPECT_EQ(s.dataLength, size);
        // Sample times are in units of 100 ns, so 400000 is 40 ms, while media times simply count
        // pictures.
        EXPECT_EQ(s.sampleTime, (TimeRange{frame * 400000, (frame + 1) * 400000}));
        EXPECT_EQ(s.mediaTime, (TimeRange{frame, frame + 1}));
        EXPECT_EQ(s.syncPoint, true);
        EXPECT_EQ(s.discontinuity, false);
        EXPECT_EQ(s.preroll, false);
    }
    EXPECT_EQ(pin.StreamTime(), 1200000);
    // Frame 2 at 720 pixels draws two pairs: white, then magenta; the rest stays.
    EXPECT_EQ(buffer[0], 0xEB);
    // Two pairs share the eight bars, so pair 1 takes bar 8 * 1 / 2 = 4, which begins with 0x6A.
    EXPECT_EQ(buffer[4], 0x6A);
    EXPECT_EQ(buffer[8], 0);
}

TEST_F(PinFill, ColourBarsKeepTheirClockWithoutAPicture)
{
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        int32_t bufferSize;
    };
    const Case cases[] = {{"unknown size during a switch", 0, 0, 720 * 576 * 2},
                          {"buffer smaller than the picture", 720, 576, 1000}};
    for (const Case& c : cases) {
        FakeEnvironment local;
        local.width = c.width;
        local.height = c.height;
        PinSampleFiller pin(PinKind::ColourBars, local, local);
        std::fill(buffer.begin(), buffer.end(), uint8_t{0x33});
        // The second frame matters for the last check: frame 0 draws nothing even into a large
        // enough buffer, whereas frame 1 would set buffer[0] to 0xEB.
        for (int64_t frame = 0; frame < 2; ++frame) {
            const FilledSample s = pin.Fill(buffer.data(), c.bufferSize);
            EXPECT_TRUE(s.delivered) << c.what;
            EXPECT_EQ(s.dataLength, 0) << c.what;
            EXPECT_EQ(s.sampleTime, (TimeRange{frame * 400000, (frame + 1) * 400000})) << c.what;
        }
        EXPECT_EQ(pin.StreamTime(), 800000) << c.what;
        EXPECT_EQ(buffer[0], 0x33) << c.what;  // nothing drawn
    }
}

// The same mark rule through the real output queue, written across its wrap point.
TEST_F(PinFill, AudioPinReadsTheOutputQueueUpToItsMark)
{
    capture::SampleQueue queue([](auto) {});
    ASSERT_TRUE(queue.Allocate(4096, 1));
    std::vector<uint8_t> bytes(3000);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    queue.Write(bytes.data(), 3000);
    std::vector<uint8_t> sink(3000);
    queue.Read(0, sink.data(), 3000);  // readers now at 3000, near the end of the ring
    // These bytes end at 3300, where the mark is set. The 2000 after them run past 4096, so the
    // second sample, from 3300 to 4452, is joined from 796 bytes before the wrap and 356 after it.
    queue.Write(bytes.data(), 300);
    queue.SetMark();
    queue.Write(bytes.data() + 300, 2000);

    OutputQueueReader reader(queue);
    // Replaces the queue alone; stream state, clock and waits stay those of FakeEnvironment.
    struct QueueSource : FakeEnvironment {
        ProgrammeQueue* target = nullptr;
        ProgrammeQueue* OutputQueue() override { return target; }
    } source;
    source.target = &reader;
    PinSampleFiller pin(PinKind::AudioElementary, source, source);
    FilledSample s = pin.Fill(buffer.data(), 147456);
    EXPECT_EQ(s.dataLength, 300);
    EXPECT_EQ(s.discontinuity, true);
    EXPECT_EQ(queue.Mark(), -1);
    s = pin.Fill(buffer.data(), 147456);
    EXPECT_EQ(s.dataLength, 1152);
    EXPECT_EQ(s.discontinuity, false);
    // Byte 300 of the source holds 300 - 256 = 44, so the second sample begins right behind the
    // mark with nothing lost or repeated.
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(300));
}

}  // namespace
}  // namespace satlyx::pins
