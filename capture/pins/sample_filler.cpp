/*
 * Produces the content of one media sample per Fill call, on the pin's worker. OnWorkerStart must
 * run first: it resets the state and waits for data. Fill then checks the session and branches to
 * the colour bars, which run on their own clock, or to the programme, which takes blocks from the
 * queue and times from the source's clock. Once stopped_ is set, Fill reports failure until the
 * next worker start.
 */
#include "capture/pins/sample_filler.h"

#include <algorithm>
#include <span>

#include "capture/pins/buffer_request.h"
#include "capture/pins/colour_bars.h"
#include "common/time/timeline.h"

namespace satlyx::pins {

uint32_t ProgrammeBlockSize(PinKind kind)
{
    switch (kind) {
        case PinKind::ProgramStream:
            return 147456;
        case PinKind::VideoElementary:
            return 131072;
        case PinKind::AudioElementary:
            // At the 24000 bytes per second of the offered audio type this is 48 ms of sound.
            return 1152;
        default:
            return 0;
    }
}

uint32_t FirstSampleSize(PinKind kind)
{
    constexpr uint32_t kFirstSample = 65536;
    // The minimum leaves the audio block at 1152 bytes and keeps 0 for pins without a programme.
    return std::min(ProgrammeBlockSize(kind), kFirstSample);
}

PinSampleFiller::PinSampleFiller(PinKind kind, PinSource& source, PinServices& services)
    : kind_(kind), source_(source), services_(services)
{
}

void PinSampleFiller::OnWorkerStart()
{
    streamTime_ = 0;
    stopped_ = false;
    firstSample_ = true;
    const uint32_t block = FirstSampleSize(kind_);
    ProgrammeQueue* queue = source_.OutputQueue();
    if (block == 0 || queue == nullptr) {
        // Nothing in the queue decides when these pins may begin: the full pause.
        services_.Wait(kWorkerStartPause);
        return;
    }
    const uint32_t start = services_.NowMs();
    while (!queue->HasData(0, block)) {
        // Unsigned subtraction stays right when the millisecond clock wraps round.
        const uint32_t waited = services_.NowMs() - start;
        if (waited >= kWorkerStartPause) return;
        // The last wait is cut to the time left: after 3498 ms it is 2 ms, not 5.
        if (!services_.Wait(std::min(kDataPollInterval, kWorkerStartPause - waited))) return;
    }
}

FilledSample PinSampleFiller::Fill(uint8_t* buffer, int32_t bufferSize)
{
    if (source_.StreamThreadEnded() || !source_.RestorePlayback()) {
        services_.NotifyErrorAbort();
        stopped_ = true;
    }
    if (stopped_) {
        // The pause keeps a caller that goes on asking from spinning.
        services_.Wait(kDataPollInterval);
        FilledSample failed;
        failed.delivered = false;
        return failed;
    }
    if (kind_ == PinKind::ColourBars) return FillColourBars(buffer, bufferSize);
    return FillProgramme(buffer, bufferSize);
}

FilledSample PinSampleFiller::FillColourBars(uint8_t* buffer, int32_t bufferSize)
{
    const int32_t width = source_.PictureWidth();
    const int32_t height = source_.PictureHeight();
    // Widened to 64 bits before multiplying, so that large dimensions cannot overflow.
    const int64_t pictureBytes = int64_t{width} * height * 2;
    // While the picture size is unknown (0 during a switch) or the buffer too small for it, the
    // sample stays empty, but the clock runs on so that downstream time does not freeze.
    const bool drawable = width > 0 && height > 0 && pictureBytes <= bufferSize;

    const int64_t start = streamTime_;
    if (drawable) {
        // The bars start again after 256 pictures: picture 300 draws frame 44.
        const auto frame = static_cast<int32_t>((start / kFrameDuration) % 256);
        DrawColourBars(std::span(buffer, static_cast<size_t>(bufferSize)), width, height, frame);
    }
    streamTime_ += kFrameDuration;
    FilledSample sample;
    sample.dataLength = drawable ? static_cast<int32_t>(pictureBytes) : 0;
    sample.sampleTime = TimeRange{start, streamTime_};
    sample.mediaTime = TimeRange{start / kFrameDuration, start / kFrameDuration + 1};
    sample.discontinuity = false;
    sample.preroll = false;
    sample.syncPoint = true;
    return sample;
}

FilledSample PinSampleFiller::FillProgramme(uint8_t* buffer, int32_t bufferSize)
{
    // The largest block is exactly this size, so the one check covers each programme pin's read
    // below.
    if (bufferSize < kProgrammeBufferSize) return {};
    const uint32_t block = firstSample_ ? FirstSampleSize(kind_) : ProgrammeBlockSize(kind_);
    if (block == 0) return {};
    ProgrammeQueue* queue = source_.OutputQueue();
    if (queue == nullptr) return {};

    int waits = 0;
    while (!queue->HasData(0, block)) {
        // A framework stop during the poll ends the sample quietly; the worker then stops.
        if (!services_.Wait(kDataPollInterval)) return {};
        ++waits;
        // The count starts afresh with each sample, so only an unbroken gap of 3000 polls gives
        // up.
        if (waits >= kDataPollLimit || source_.StreamThreadEnded()) stopped_ = true;
        if (stopped_) {
            services_.NotifyErrorAbort();
            return {};
        }
    }

    if (firstSample_) timeline::Mark("first sample delivered");
    // Cleared only once data is there: a poll that ended early leaves the short first block in
    // force.
    firstSample_ = false;
    const int64_t clock = source_.SampleClock();
    FilledSample sample;
    sample.sampleTime = TimeRange{clock, clock};
    sample.mediaTime = TimeRange{0, 0};
    sample.syncPoint = true;
    if (kind_ == PinKind::AudioElementary) {
        bool hitMark = false;
        sample.dataLength = static_cast<int32_t>(queue->ReadToMark(0, buffer, block, hitMark));
        // The mark is cleared once reached, so that it is not reported again for the next sample.
        if (hitMark) queue->ClearMark();
        sample.discontinuity = hitMark;
    } else {
        sample.dataLength = static_cast<int32_t>(queue->Read(0, buffer, block));
        if (queue->TakeDiscontinuity()) sample.discontinuity = true;
    }
    return sample;
}

}  // namespace satlyx::pins
