/*
 * Checks PTS arithmetic and the PTS field in both directions. PtsDiff is run against a table of
 * wraps and unknown values, EncodePts against literal bytes and test::PtsField, and DecodePts
 * against packets from test::Pes.
 */
#include "capture/pipeline/pts.h"

#include <gtest/gtest.h>

#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

struct DiffCase {
    double a;
    double b;
    double expected;
};

TEST(PtsDiff, Table)
{
    // Across the 32-bit wrap, 100 lies 100 ticks past 4294967296 and 4294967196 lies 100 before
    // it, hence 200. A -1 on either side gives -1 instead of being subtracted.
    const DiffCase cases[] = {
        {5000, 2000, 3000},
        {2000, 5000, -3000},
        {100, 4294967196.0, 200},  // a past the 32-bit wrap
        {4294967196.0, 100, -200},
        {100, 8589934492.0, 200},  // a past the 33-bit wrap
        {8589934492.0, 100, -200},
        {-1, 5, -1},
        {5, -1, -1},
        {0, 0, 0},
        {2147483647.0, 0, 2147483647.0},  // just inside the plain range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PtsDiff(c.a, c.b), c.expected) << c.a << " - " << c.b;
    }
}

TEST(PtsField, EncodesTheBitsOfTheField)
{
    uint8_t out[5];
    EncodePts(out, 21600);
    EXPECT_EQ(test::Bytes(out, out + 5), (test::Bytes{0x21, 0x00, 0x01, 0xA8, 0xC1}));
    for (const int64_t v :
         {int64_t{0}, int64_t{90000}, int64_t{0x1FFFFFFFF}, int64_t{0x123456789}}) {
        EncodePts(out, v);
        EXPECT_EQ(test::Bytes(out, out + 5), test::PtsField(v)) << v;
    }
}

TEST(PtsField, DecodingKeepsTheLow32Bits)
{
    for (const int64_t v :
         {int64_t{0}, int64_t{21600}, int64_t{0xFFFFFFFF}, int64_t{0x1ABCDEF12}}) {
        const auto packet = test::Pes(0xE0, v, test::Filler(4));
        // Bit 32 is lost: 0x1ABCDEF12 comes back as 0xABCDEF12.
        EXPECT_EQ(DecodePts(packet.data(), packet.size()), static_cast<double>(v & 0xFFFFFFFF));
    }
}

TEST(PtsField, MissingOrTruncatedPtsIsUnknown)
{
    // The filler makes this packet longer than 14 bytes, so the result stems from the missing PTS
    // flag and not from its size.
    const auto without = test::Pes(0xE0, test::kNoPts, test::Filler(10));
    EXPECT_EQ(DecodePts(without.data(), without.size()), kUnknownPts);
    const auto with = test::Pes(0xE0, 1234, {});
    // The PTS occupies bytes 9 to 13, so 13 bytes cut off its last one and 14 are just enough.
    EXPECT_EQ(DecodePts(with.data(), 13), kUnknownPts);
    EXPECT_EQ(DecodePts(with.data(), 14), 1234);
}

}  // namespace
}  // namespace satlyx::capture
