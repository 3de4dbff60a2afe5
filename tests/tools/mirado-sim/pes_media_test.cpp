/*
 * Checks the reader of PES media and the loop that plays it again and again, mostly on streams
 * built in memory. Packet puts a payload behind a PES header, and AudioMedia strings such packets
 * into an audio stream of constant rate. PesMedia parses the bytes into packets with offsets,
 * entry points and durations, and MediaLoop walks these pass by pass. ExpectSeamlessPasses follows
 * a loop to see that its times run on without gaps or drift. Times are ticks of 90 kHz, and
 * timestamps wrap at kTimestampWrap.
 */
#include "tools/mirado-sim/pes_media.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/mirado-sim/media_loop.h"

namespace satlyx::sim {
namespace {

TEST(PesTimestamp, WritesAndReadsTheFiveByteField)
{
    struct Case {
        uint64_t value;
        uint8_t prefix;
        std::array<uint8_t, 5> bytes;
    };
    // The 33 bits are split into 3, 15 and 15, each group followed by a marker bit of 1. For
    // 0x123456789 the top three bits are 4, so the first byte is 0x20 | 4 << 1 | 1 = 0x29.
    const Case cases[] = {
        {0x123456789, 0x20, {0x29, 0x8D, 0x15, 0xCF, 0x13}},
        {0, 0x30, {0x31, 0x00, 0x01, 0x00, 0x01}},
        {kTimestampWrap - 1, 0x10, {0x1F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {kTimestampWrap + 5, 0x20, {0x21, 0x00, 0x01, 0x00, 0x0B}},  // wraps to 5
    };
    for (const auto& c : cases) {
        // Only the prefix is filled in beforehand; WriteTimestamp has to keep it while it writes
        // the rest.
        std::array<uint8_t, 5> field{c.prefix, 0, 0, 0, 0};
        WriteTimestamp(field.data(), c.value);
        EXPECT_EQ(field, c.bytes) << c.value;
        EXPECT_EQ(ReadTimestamp(field.data()), c.value % kTimestampWrap);
    }
}

// Builds one PES packet. A dts counts only together with a pts, and a packet that is not bounded
// keeps the length 0, which the standard allows for video.
std::vector<uint8_t> Packet(uint8_t streamId, std::optional<uint64_t> pts,
                            std::optional<uint64_t> dts, std::vector<uint8_t> payload,
                            bool bounded = true)
{
    std::vector<uint8_t> p = {0, 0, 1, streamId, 0, 0, 0x80, 0, 0};
    if (pts) {
        p[7] = dts ? 0xC0 : 0x80;
        // The prefix tells what the field is: 0x20 for a PTS alone, 0x30 for a PTS with a DTS
        // behind it, 0x10 for that DTS.
        std::array<uint8_t, 5> f{static_cast<uint8_t>(dts ? 0x30 : 0x20)};
        WriteTimestamp(f.data(), *pts);
        p.insert(p.end(), f.begin(), f.end());
        if (dts) {
            std::array<uint8_t, 5> d{0x10};
            WriteTimestamp(d.data(), *dts);
            p.insert(p.end(), d.begin(), d.end());
        }
    }
    // Counts the bytes after the fixed nine: 0, 5 or 10, depending on the timestamps.
    p[8] = static_cast<uint8_t>(p.size() - 9);
    p.insert(p.end(), payload.begin(), payload.end());
    if (bounded) {
        // The length counts what follows its own field, hence the 6: eight bytes of payload
        // without timestamps make 17 bytes and a length of 11. It has 16 bits, so larger packets
        // must be unbounded.
        p[4] = static_cast<uint8_t>((p.size() - 6) >> 8);
        p[5] = static_cast<uint8_t>(p.size() - 6);
    }
    return p;
}

TEST(PesMedia, SplitsBoundedAndUnboundedPacketsAndSkipsLeadingBytes)
{
    // The sequence header is what makes the first packet an entry point; the picture alone does
    // not.
    const std::vector<uint8_t> sequence = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33};
    const std::vector<uint8_t> picture = {0, 0, 1, 0x00, 0x10, 0x08, 0x55, 0x55};
    std::vector<uint8_t> bytes = {0x47, 0x12};  // junk before the first start code
    for (const auto& p :
         {Packet(0xE0, 1000, 400, sequence, false), Packet(0xE0, 4600, 4000, picture, false),
          Packet(0xE0, std::nullopt, std::nullopt, picture, true),
          Packet(0xE0, 8200, 7600, picture, false)})
        bytes.insert(bytes.end(), p.begin(), p.end());
    std::string error;
    auto media = PesMedia::FromBytes(bytes, error);
    ASSERT_TRUE(media) << error;
    ASSERT_EQ(media->Packets().size(), 4u);
    EXPECT_TRUE(media->IsVideo());
    EXPECT_EQ(media->Packets()[0].offset, 2u);
    EXPECT_TRUE(media->Packets()[0].entryPoint);
    EXPECT_FALSE(media->Packets()[1].entryPoint);
    // Paced by DTS; a packet without timestamps goes with the one before.
    EXPECT_EQ(media->PacingTime(0), 400u);
    EXPECT_EQ(media->PacingTime(2), 4000u);
    // From the first DTS to the last, plus the 3600 ticks that the last packet itself lasts.
    EXPECT_EQ(media->Length(), 7600u - 400u + 3600u);
    EXPECT_EQ(media->StartIndexFor(5000), 0u);  // backed up to the sequence header
    EXPECT_EQ(media->StartIndexFor(7601), 4u);  // past the last packet
}

TEST(PesMedia, RejectsInputWithoutPacketsOrTimestamps)
{
    std::string error;
    EXPECT_FALSE(PesMedia::FromBytes({1, 2, 3, 4, 5, 6, 7, 8}, error));
    // A well-formed packet, so this input gets past the search for packets and fails for want of a
    // timestamp.
    EXPECT_FALSE(
        PesMedia::FromBytes(Packet(0xC0, std::nullopt, std::nullopt, {0xFF, 0xFD}), error));
    EXPECT_EQ(error, "no PES packet carries a timestamp");
}

TEST(PesMedia, ShiftedPacketMovesOnlyTheTimestamps)
{
    // With 3700 added, the PTS passes the wrap by 3600 and the DTS lands exactly on it, giving 0.
    const auto original = Packet(0xE0, kTimestampWrap - 100, kTimestampWrap - 3700, {9, 8, 7, 6});
    const auto shifted = ShiftedPacket(original, 3700);
    ASSERT_EQ(shifted.size(), original.size());
    EXPECT_EQ(ReadTimestamp(&shifted[9]), 3600u);  // wrapped past 2^33
    EXPECT_EQ(ReadTimestamp(&shifted[14]), 0u);
    EXPECT_EQ(shifted[9] & 0xF0, 0x30);  // prefixes kept
    EXPECT_EQ(shifted[14] & 0xF0, 0x10);
    // The 23 bytes are nine of header, the PTS from 9, the DTS from 14 and the payload from 19;
    // all but the ten timestamp bytes must stay the same.
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 19, 20, 21, 22})
        EXPECT_EQ(shifted[i], original[i]) << i;
}

TEST(PesMedia, SyntheticStreamsHaveTheirFrameRates)
{
    struct Case {
        SyntheticKind kind;
        uint8_t streamId;
        uint64_t period;
    };
    // Audio gets as many whole frames as fit into ten seconds: 416 of 2160 ticks are 898560, and
    // one more would pass 900000. Video fills the time exactly.
    for (const auto& c : {Case{SyntheticKind::Mpeg2Video, 0xE0, 10 * 90000},
                          Case{SyntheticKind::Mpeg1LayerII, 0xC0, 416 * 2160},
                          Case{SyntheticKind::Ac3, 0xBD, 312 * 2880}}) {
        const auto media = PesMedia::Synthetic(c.kind, 10);
        EXPECT_EQ(media.PacketBytes(0)[3], c.streamId);
        EXPECT_EQ(media.Length(), c.period);
    }
}

TEST(PesMedia, ParsesTheGeneratedMediaWhenPresent)
{
    const std::filesystem::path dir = std::filesystem::path(SATLYX_SOURCE_DIR) / "build" / "media";
    // Only this file decides about skipping; when it exists, a missing other file fails the test.
    if (!std::filesystem::exists(dir / "video-16x9.pes")) GTEST_SKIP() << "no media in " << dir;
    for (const char* name : {"video-16x9.pes", "video-4x3.pes", "audio-mp2.pes", "audio-ac3.pes"}) {
        std::string error;
        const auto media = PesMedia::Load((dir / name).string(), error);
        ASSERT_TRUE(media) << error;
        // 30 s of video; the audio a little shorter, in whole frames.
        EXPECT_NEAR(static_cast<double>(media->Length()) / 90000, 30.0, 0.05) << name;
        EXPECT_TRUE(media->Packets().front().entryPoint) << name;
    }
}

// An audio stream of `packets` PES packets of `framesPerPacket` frames, the last one holding
// `lastFrames`; frames of `frameBytes` bytes lasting `frameTicks`.
PesMedia AudioMedia(size_t packets, size_t framesPerPacket, size_t lastFrames, size_t frameBytes,
                    uint64_t frameTicks)
{
    std::vector<uint8_t> bytes;
    // The stream starts at 10 s rather than 0, so positions have to be taken relative to
    // FirstTime().
    uint64_t pts = 900000;
    for (size_t i = 0; i < packets; ++i) {
        const size_t frames = i + 1 == packets ? lastFrames : framesPerPacket;
        // The payload is all zeros because only its size matters here. The packets are bounded, so
        // frames times frameBytes plus 8 must fit into 16 bits.
        const auto p = Packet(0xC0, pts, std::nullopt, std::vector<uint8_t>(frames * frameBytes));
        bytes.insert(bytes.end(), p.begin(), p.end());
        pts += frames * frameTicks;
    }
    std::string error;
    return *PesMedia::FromBytes(std::move(bytes), error);
}

TEST(PesMedia, LastAudioPacketLastsAsLongAsItsBytesPlay)
{
    // The generated Layer II media: 312 packets of four frames and one of a single frame.
    const auto media = AudioMedia(313, 4, 1, 576, 2160);
    EXPECT_EQ(media.Duration(0), 8640u);
    // No later timestamp shows how long the last packet lasts, so its size has to: 576 bytes
    // against 2304 in the others is a quarter of 8640.
    EXPECT_EQ(media.Duration(312), 2160u);
    // 312 packets of four frames and one of a single frame make 1249.
    EXPECT_EQ(media.Length(), 1249u * 2160u);
}

// Plays `passes` passes and checks what a live stream needs: every packet starts where the one
// before ended, and every pass starts within half a packet of its place on the period.
void ExpectSeamlessPasses(const PesMedia& media, uint64_t period, uint64_t passes)
{
    MediaLoop loop(media, period);
    uint64_t expected = loop.Time();
    uint64_t worstLag = 0;
    while (loop.Pass() < passes) {
        // ASSERT leaves only this function, not the test that called it.
        ASSERT_EQ(loop.Time(), expected) << "pass " << loop.Pass() << " packet " << loop.Index();
        if (loop.Index() == 0) {
            // The very first packet follows nothing, so it is no seam.
            EXPECT_EQ(loop.AtSeam(), loop.Pass() > 0);
            // Measured from the first timestamp, not from the previous pass, so that small errors
            // adding up over the passes would show.
            const uint64_t ideal = media.FirstTime() + loop.Pass() * loop.Period();
            worstLag =
                std::max(worstLag, loop.Time() > ideal ? loop.Time() - ideal : ideal - loop.Time());
        }
        expected = loop.Time() + media.Duration(loop.Index());
        loop.Advance();
    }
    uint64_t longest = 0;
    for (size_t i = 0; i < media.Packets().size(); ++i)
        longest = std::max(longest, media.Duration(i));
    // Passes can only be adjusted by whole packets, so the nearest choice may miss the ideal start
    // by up to half a packet.
    EXPECT_LE(worstLag, longest / 2);
}

TEST(MediaLoop, AudioStaysContinuousAndInStepWithTheVideoPeriod)
{
    constexpr uint64_t kVideoPeriod = 750 * 3600;  // 30 s
    struct Case {
        const char* name;
        size_t packets, framesPerPacket, lastFrames, frameBytes;
        uint64_t frameTicks;
    };
    // The first stream lacks 2160 ticks of the 2700000, just its last packet, so repeating that in
    // each pass fits exactly. The second lacks 1440, half a packet; repeating every other pass
    // gives 1875 frames in two passes, exactly two periods.
    const Case cases[] = {
        {"Layer II one frame short, last packet repeated", 313, 4, 1, 576, 2160},
        {"Dolby Digital half a frame short, every other pass", 937, 1, 1, 1792, 2880},
        {"Layer II 2.5 frames long, tail left out", 314, 4, 3, 576, 2160},
        {"exact fit", 250, 5, 5, 576, 2160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto media =
            AudioMedia(c.packets, c.framesPerPacket, c.lastFrames, c.frameBytes, c.frameTicks);
        ExpectSeamlessPasses(media, kVideoPeriod, 25);
        MediaLoop loop(media, kVideoPeriod);
        EXPECT_EQ(loop.Period(), kVideoPeriod);
    }
}

TEST(MediaLoop, VideoAndFarOffAudioLoopOnTheirOwnLength)
{
    const auto audio = AudioMedia(100, 4, 4, 576, 2160);  // 8.64 s against 30 s
    MediaLoop audioLoop(audio, 750 * 3600);
    // 864000 ticks are too far from 2700000 for a repeated or dropped packet to make up, so the
    // audio keeps its own length.
    EXPECT_EQ(audioLoop.Period(), audio.Length());
    ExpectSeamlessPasses(audio, 750 * 3600, 3);

    const auto video = PesMedia::Synthetic(SyntheticKind::Mpeg2Video, 2);
    MediaLoop videoLoop(video, 750 * 3600);
    // Video keeps its own length whatever period is offered: two seconds are 50 pictures.
    EXPECT_EQ(videoLoop.Period(), 50u * 3600u);
    // With one packet per picture, 50 steps lead to the first packet of the second pass, whose
    // timestamps move by one whole period.
    for (size_t i = 0; i < 50; ++i) videoLoop.Advance();
    EXPECT_TRUE(videoLoop.AtSeam());
    EXPECT_EQ(videoLoop.Shift(), 50u * 3600u);
}

TEST(MediaLoop, SeekFindsThePacketDueAtAnyPointOfAnyPass)
{
    const auto audio = AudioMedia(313, 4, 1, 576, 2160);  // passes of 1249 frames + 1 repeated
    const uint64_t period = 750 * 3600;
    MediaLoop loop(audio, period);
    struct Case {
        uint64_t since;
        uint64_t pass;
        size_t index;
        uint64_t time;  // from the media's first timestamp
    };
    // A seek gives the next packet to start, not the one playing. Packet 1 starts at 8640, so 8641
    // leads to packet 2 at 17280. The last case goes back from pass 3 to pass 1, so a seek does
    // not depend on where the loop stood.
    const Case cases[] = {
        {0, 0, 0, 0},
        {8641, 0, 2, 2 * 8640},
        {3 * period + 100, 3, 1, 3 * period + 8640},
        {period - 1000, 1, 0, period},  // in the repeated last packet: the next pass is due
    };
    for (const auto& c : cases) {
        loop.Seek(c.since);
        EXPECT_EQ(loop.Pass(), c.pass) << c.since;
        EXPECT_EQ(loop.Index(), c.index) << c.since;
        EXPECT_EQ(loop.Time() - audio.FirstTime(), c.time) << c.since;
    }
    // Video goes back to the sequence header before the time asked for.
    const auto video = PesMedia::Synthetic(SyntheticKind::Mpeg2Video, 2);
    MediaLoop videoLoop(video, 0);
    // Picture 14 of the second pass; the nearest sequence header before it is at picture 12.
    videoLoop.Seek(50 * 3600 + 14 * 3600);
    EXPECT_EQ(videoLoop.Pass(), 1u);
    EXPECT_EQ(videoLoop.Index(), 12u);
}

TEST(MediaLoop, ClockStartTakesTicksOrSecondsBeforeTheWrap)
{
    struct Case {
        const char* text;
        std::optional<uint64_t> ticks;
    };
    // Plain numbers are ticks below the wrap, and "wrap-" takes seconds to go back from it. wrap-0
    // would be the wrap itself, just out of range, while 95444 s are 8589960000 ticks, more than
    // the 8589934592 of a whole wrap.
    const Case cases[] = {
        {"0", 0},
        {"8589934591", kTimestampWrap - 1},
        {"wrap-60", kTimestampWrap - 60 * 90000},
        {"8589934592", std::nullopt},
        {"wrap-0", std::nullopt},
        {"wrap-95444", std::nullopt},  // further back than one whole wrap
        {"-5", std::nullopt},
        {"12s", std::nullopt},
        {"", std::nullopt},
        {"wrap-", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseClockStart(c.text), c.ticks) << c.text;
}

TEST(PesMedia, OpenFirstGopIsMarkedBrokenBehindTheSeam)
{
    // A sequence header followed by a group header whose flags are the last byte, so packet.back()
    // below reads them directly. 0x40 marks the group as closed.
    const auto gop = [](uint8_t flags) {
        return std::vector<uint8_t>{0,    0,    1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF,
                                    0xE0, 0x18, 0, 0,    1,    0xB8, 0x00, 0x08, 0x00, flags};
    };
    for (const uint8_t flags : {uint8_t{0x00}, uint8_t{0x40}}) {
        std::string error;
        const auto media = PesMedia::FromBytes(Packet(0xE0, 3600, 0, gop(flags)), error);
        ASSERT_TRUE(media) << error;
        const bool open = flags == 0x00;
        EXPECT_EQ(media->OpensWithOpenGop(), open);
        auto packet = Packet(0xE0, 3600, 0, gop(flags));
        // The first pictures of an open group may refer to the group before it, which behind the
        // seam is the wrong one. The broken link flag, 0x20, tells the decoder so; a closed group
        // needs no mark and stays at 0x40.
        EXPECT_EQ(MarkBrokenLink(packet), open);
        EXPECT_EQ(packet.back(), open ? 0x20 : 0x40);
    }
}

}  // namespace
}  // namespace satlyx::sim
