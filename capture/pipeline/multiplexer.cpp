// Program stream multiplexer: interleaves the queued packets by time into 2048-byte packs.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/pipeline/stream_pipeline.h"

namespace satlyx::capture {

namespace {
// A piece that would leave less than this free in its pack takes the rest as stuffing, so an
// open pack always has room for the next PES header.
constexpr size_t kStuffingLimit = 20;

int64_t Trunc(double v)
{
    return static_cast<int64_t>(std::trunc(v));
}

// The sync base follows the output clock once it is this far ahead, so that every distance
// from the base stays well inside the signed 32-bit range of PtsDiff (2^31 ticks, 6.6 hours).
constexpr double kMoveBaseAfter = 90000.0 * 3600;
// The base is moved to this far behind the clock, so that every queued item, which lies within
// the sync limits of the clock, still lies after it and is truncated as before the move.
constexpr double kMoveBaseBehind = 90000.0 * 10;
constexpr double kTwo32 = 4294967296.0;

// Back into the 32-bit range the input timestamps use.
double WrapPts(double v)
{
    return v >= kTwo32 ? std::fmod(v, kTwo32) : v;
}

// Distance on the output time line; before any sync point there is no base and it counts as 0.
double SinceBase(double v, double base)
{
    return v < 0 || base < 0 ? 0 : PtsDiff(v, base);
}
}  // namespace

void StreamPipeline::EmitPack()
{
    WriteOutput(pack_, kPackSize);
    packFill_ = 0;
}

void StreamPipeline::KeepOpenPack()
{
    if (pack_ == packBuffer_) return;
    if (packFill_ > 0) std::memcpy(packBuffer_, pack_, packFill_);
    pack_ = packBuffer_;
}

void StreamPipeline::PadAndEmitPack()
{
    if (packFill_ == 0) return;
    const size_t padding = kPackSize - kPaddingHeaderSize - packFill_;
    WritePaddingPacket(pack_ + packFill_, padding);
    packFill_ = kPackSize;
    EmitPack();
}

void StreamPipeline::WritePesToPacks(std::span<const uint8_t> packet, bool writePts,
                                     bool interpolate, bool systemHeader, double packetDuration,
                                     double stepToNext)
{
    WritePesToPacks(QueuedPacket::Of(packet), writePts, interpolate, systemHeader, packetDuration,
                    stepToNext);
}

void StreamPipeline::WritePesToPacks(const QueuedPacket& packet, bool writePts, bool interpolate,
                                     bool systemHeader, double packetDuration, double stepToNext)
{
    const auto payload = packet.payload;
    const size_t m = payload.size();
    const double l = packet.pts;
    const uint8_t streamId = packet.StreamId();
    size_t remaining = m;
    while (remaining > 0) {
        const double done = 1.0 - static_cast<double>(remaining) / static_cast<double>(m);
        if (packFill_ == 0) {
            int64_t scr = Trunc(timeOffset_) + Trunc(SinceBase(lastOut_, syncBase_));
            if (stepToNext > 0) scr += Trunc(done * stepToNext);
            uint8_t* const space = output_ ? output_->PackSpace() : nullptr;
            pack_ = space ? space : packBuffer_;
            WritePackHeader(pack_, scr, muxRate_);
            packFill_ = kPackHeaderSize;
            if (systemHeader) {
                WriteSystemHeader(pack_ + packFill_, muxRate_, audioStreamId_);
                packFill_ += kSystemHeaderSize;
                systemHeader = false;
                PadAndEmitPack();
                continue;
            }
        }
        PesPieceHeader piece;
        piece.streamId = streamId;
        if (remaining == m) {
            if (l >= 0 && writePts) {
                piece.hasPts = true;
                piece.pts = Trunc(timeOffset_) + ptsOffset_ + Trunc(SinceBase(l, syncBase_));
            }
        } else if (interpolate && packetDuration >= 0 && l >= 0 && writePts) {
            piece.hasPts = true;
            piece.pts = Trunc(timeOffset_) + ptsOffset_ +
                        Trunc(SinceBase(l + packetDuration * done, syncBase_));
        }
        const size_t headerSize = PesPieceHeaderSize(piece);
        const size_t space = kPackSize - packFill_;
        if (space <= headerSize) {
            // Only reachable when the pack was filled from outside the rules above.
            PadAndEmitPack();
            continue;
        }
        piece.payload = std::min(remaining, space - headerSize);
        piece.stuffing = space - headerSize - piece.payload;
        if (piece.stuffing >= kStuffingLimit) piece.stuffing = 0;
        uint8_t* out = pack_ + packFill_;
        const size_t written = WritePesPieceHeader(out, piece);
        std::memcpy(out + written, payload.data() + (m - remaining), piece.payload);
        packFill_ += written + piece.payload;
        remaining -= piece.payload;
        if (packFill_ == kPackSize) EmitPack();
    }
    lastOut_ += stepToNext;
}

void StreamPipeline::MoveSyncBaseUp()
{
    if (syncBase_ < 0 || lastOut_ < 0) return;
    const double since = PtsDiff(lastOut_, syncBase_);
    if (since < kMoveBaseAfter) return;
    // Whole ticks, so that the output timestamps stay exactly what they were.
    const double step = std::floor(since - kMoveBaseBehind);
    timeOffset_ += step;
    syncBase_ = WrapPts(syncBase_ + step);
    lastOut_ = WrapPts(lastOut_);
    if (lineEnd_ >= 0) lineEnd_ = WrapPts(lineEnd_);
}

void StreamPipeline::NoteLineEnd(double end)
{
    if (lineEnd_ < 0 || PtsDiff(end, lineEnd_) > 0) lineEnd_ = end;
}

bool StreamPipeline::WriteNextDue()
{
    // A stream that has ended may have fewer than two packets left; their values are unknown.
    const auto ptsAt = [](const PacketQueue& queue, size_t i) {
        return queue.Size() > i ? queue.PtsAt(i) : kUnknownPts;
    };
    const auto led = [this](double a) { return a < 0 ? kUnknownPts : a + audioLead_; };
    const double v0 = ptsAt(videoQueue_, 0);
    const double v1 = ptsAt(videoQueue_, 1);
    const double a0 = ptsAt(audioQueue_, 0);
    const double a1 = ptsAt(audioQueue_, 1);
    const double a0Led = led(a0);
    const double a1Led = led(a1);
    if (SyncLost(v0, v1, a0, a1)) {
        ResetPipeline();
        return false;
    }
    const bool audioDue = !audioQueue_.Empty() && (videoQueue_.Empty() || PtsDiff(a0Led, v0) <= 0);
    if (audioDue) {
        const double audioDuration = a1Led < 0 ? kUnknownPts : PtsDiff(a1Led, a0Led);
        double next = a0Led;
        if (a1Led >= 0 && (v0 < 0 || PtsDiff(a1Led, v0) < 0)) {
            next = a1Led;
        } else if (v0 >= 0) {
            next = v0;
        }
        NoteLineEnd(a0 + (audioDuration > 0 ? audioDuration : 0));
        PadAndEmitPack();
        lastOut_ = a0Led;
        WritePesToPacks(audioQueue_.Head(), true, true, false, audioDuration,
                        PtsDiff(next, a0Led));
        audioQueue_.DropHead();
    } else {
        const double pictureStep = 90000.0 / frameRate_;
        const double videoDuration = v1 < 0 ? pictureStep : PtsDiff(v1, v0);
        double next = v0 + pictureStep;
        if (v1 >= 0 && (a0Led < 0 || PtsDiff(v1, a0Led) < 0)) {
            next = v1;
        } else if (a0Led >= 0) {
            next = a0Led;
        }
        NoteLineEnd(v0 + (videoDuration > 0 ? videoDuration : pictureStep));
        const QueuedPacket& video = videoQueue_.Head();
        const bool unitStart = video.UnitStart();
        if (unitStart) PadAndEmitPack();
        WritePesToPacks(video, unitStart, false, unitStart, videoDuration, PtsDiff(next, v0));
        videoQueue_.DropHead();
    }
    return true;
}

void StreamPipeline::MultiplexStep()
{
    if (waitingForSync()) {
        SearchSync();
        if (waitingForSync()) return;
    }
    // Two packets of the due stream stay queued as look-ahead, unless that stream has ended.
    // The other stream needs only the two heads that the order and the loss-of-sync test look
    // at: whichever comes later cannot change what is due now, so the picture after a sync point
    // does not wait for the sound to collect its look-ahead (and the other way round).
    const auto ready = [](const PacketQueue& queue, bool ended, size_t needed) {
        return ended || queue.Size() >= needed;
    };
    while (!(audioQueue_.Empty() && videoQueue_.Empty())) {
        const bool bothReady =
            ready(audioQueue_, audioEnded_, 3) && ready(videoQueue_, videoEnded_, 3);
        if (!bothReady) {
            if (audioQueue_.Size() < 2 || videoQueue_.Size() < 2) return;
            const double a0 = audioQueue_.PtsAt(0);
            const bool audioDue =
                PtsDiff(a0 < 0 ? kUnknownPts : a0 + audioLead_, videoQueue_.PtsAt(0)) <= 0;
            if (!ready(audioDue ? audioQueue_ : videoQueue_, audioDue ? audioEnded_ : videoEnded_,
                       3)) {
                return;
            }
        }
        if (!WriteNextDue()) return;
        MoveSyncBaseUp();
    }
}

}  // namespace satlyx::capture
