#include "tools/mirado-sim/pes_media.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace satlyx::sim {
namespace {

TEST(PesTimestamp, WritesAndReadsTheFiveByteField)
{
    struct Case {
        uint64_t value;
        uint8_t prefix;
        std::array<uint8_t, 5> bytes;
    };
    const Case cases[] = {
        {0x123456789, 0x20, {0x29, 0x8D, 0x15, 0xCF, 0x13}},
        {0, 0x30, {0x31, 0x00, 0x01, 0x00, 0x01}},
        {kTimestampWrap - 1, 0x10, {0x1F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {kTimestampWrap + 5, 0x20, {0x21, 0x00, 0x01, 0x00, 0x0B}},  // wraps to 5
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 5> field{c.prefix, 0, 0, 0, 0};
        WriteTimestamp(field.data(), c.value);
        EXPECT_EQ(field, c.bytes) << c.value;
        EXPECT_EQ(ReadTimestamp(field.data()), c.value % kTimestampWrap);
    }
}

std::vector<uint8_t> Packet(uint8_t streamId, std::optional<uint64_t> pts,
                            std::optional<uint64_t> dts, std::vector<uint8_t> payload,
                            bool bounded = true)
{
    std::vector<uint8_t> p = {0, 0, 1, streamId, 0, 0, 0x80, 0, 0};
    if (pts) {
        p[7] = dts ? 0xC0 : 0x80;
        std::array<uint8_t, 5> f{static_cast<uint8_t>(dts ? 0x30 : 0x20)};
        WriteTimestamp(f.data(), *pts);
        p.insert(p.end(), f.begin(), f.end());
        if (dts) {
            std::array<uint8_t, 5> d{0x10};
            WriteTimestamp(d.data(), *dts);
            p.insert(p.end(), d.begin(), d.end());
        }
    }
    p[8] = static_cast<uint8_t>(p.size() - 9);
    p.insert(p.end(), payload.begin(), payload.end());
    if (bounded) {
        p[4] = static_cast<uint8_t>((p.size() - 6) >> 8);
        p[5] = static_cast<uint8_t>(p.size() - 6);
    }
    return p;
}

TEST(PesMedia, SplitsBoundedAndUnboundedPacketsAndSkipsLeadingBytes)
{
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
    EXPECT_EQ(media->Period(), 7600u - 400u + 3600u);
    EXPECT_EQ(media->StartIndexFor(5000), 0u);  // backed up to the sequence header
}

TEST(PesMedia, RejectsInputWithoutPacketsOrTimestamps)
{
    std::string error;
    EXPECT_FALSE(PesMedia::FromBytes({1, 2, 3, 4, 5, 6, 7, 8}, error));
    EXPECT_FALSE(
        PesMedia::FromBytes(Packet(0xC0, std::nullopt, std::nullopt, {0xFF, 0xFD}), error));
    EXPECT_EQ(error, "no PES packet carries a timestamp");
}

TEST(PesMedia, ShiftedPacketMovesOnlyTheTimestamps)
{
    const auto original = Packet(0xE0, kTimestampWrap - 100, kTimestampWrap - 3700, {9, 8, 7, 6});
    const auto shifted = ShiftedPacket(original, 3700);
    ASSERT_EQ(shifted.size(), original.size());
    EXPECT_EQ(ReadTimestamp(&shifted[9]), 3600u);  // wrapped past 2^33
    EXPECT_EQ(ReadTimestamp(&shifted[14]), 0u);
    EXPECT_EQ(shifted[9] & 0xF0, 0x30);  // prefixes kept
    EXPECT_EQ(shifted[14] & 0xF0, 0x10);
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
    for (const auto& c : {Case{SyntheticKind::Mpeg2Video, 0xE0, 10 * 90000},
                          Case{SyntheticKind::Mpeg1LayerII, 0xC0, 416 * 2160},
                          Case{SyntheticKind::Ac3, 0xBD, 312 * 2880}}) {
        const auto media = PesMedia::Synthetic(c.kind, 10);
        EXPECT_EQ(media.PacketBytes(0)[3], c.streamId);
        EXPECT_EQ(media.Period(), c.period);
    }
}

TEST(PesMedia, ParsesTheGeneratedMediaWhenPresent)
{
    const std::filesystem::path dir = std::filesystem::path(SATLYX_SOURCE_DIR) / "build" / "media";
    if (!std::filesystem::exists(dir / "video-16x9.pes")) GTEST_SKIP() << "no media in " << dir;
    for (const char* name : {"video-16x9.pes", "video-4x3.pes", "audio-mp2.pes", "audio-ac3.pes"}) {
        std::string error;
        const auto media = PesMedia::Load((dir / name).string(), error);
        ASSERT_TRUE(media) << error;
        // About 30 s per pass.
        EXPECT_NEAR(static_cast<double>(media->Period()) / 90000, 30.0, 1.5) << name;
        EXPECT_TRUE(media->Packets().front().entryPoint) << name;
    }
}

}  // namespace
}  // namespace satlyx::sim
