/*
 * Compares the program stream header writers with fixed byte sequences: pack header, system
 * header, PES piece header and padding packet. The readers ReadPackScr and PackHasSystemHeader are
 * run on the bytes just written, so writer and reader must agree as well.
 */
#include "capture/pipeline/program_stream_format.h"

#include <gtest/gtest.h>

#include "tests/capture/pipeline/pes_builder.h"

namespace satlyx::capture {
namespace {

using test::Bytes;

TEST(PackHeader, BytesForKnownClockReferences)
{
    const struct {
        int64_t scr;
        Bytes expected;
    } cases[] = {
        {0, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0x00}},
        {90000,
         {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x16, 0xFC, 0x84, 0x01, 0x01, 0x89, 0xC3, 0x00}},
        // All 33 bits set: every SCR bit lands between the fixed and marker bits.
        {0x1FFFFFFFF,
         {0x00, 0x00, 0x01, 0xBA, 0x7F, 0xFF, 0xFF, 0xFF, 0xFC, 0x01, 0x01, 0x89, 0xC3, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes out(kPackHeaderSize);
        // The rate is stored in units of 400 bit/s: 10080000 becomes 25200, and 25200 << 2 with
        // two marker bits gives the 01 89 C3 in each case.
        WritePackHeader(out.data(), c.scr, 10080000);
        EXPECT_EQ(out, c.expected) << c.scr;
        EXPECT_EQ(ReadPackScr(out.data()), c.scr);
    }
}

TEST(SystemHeader, BytesForMpegAndDolbyAudio)
{
    const Bytes mpeg = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0xC4, 0xE1,
                        0x04, 0xE1, 0x7F, 0xE0, 0xE2, 0x00, 0xC0, 0xC0, 0x40};
    Bytes out(kSystemHeaderSize);
    WriteSystemHeader(out.data(), 10080000, 0xC0);
    EXPECT_EQ(out, mpeg);
    Bytes dolby = mpeg;
    // Only the audio stream id differs between the two system headers.
    dolby[15] = 0xBD;
    WriteSystemHeader(out.data(), 10080000, 0xBD);
    EXPECT_EQ(out, dolby);

    // The FF fill ensures that no start code follows the pack header until the system header is
    // written there.
    Bytes pack(kPackSize, 0xFF);
    WritePackHeader(pack.data(), 0, 10080000);
    EXPECT_FALSE(PackHasSystemHeader(pack.data()));
    WriteSystemHeader(pack.data() + kPackHeaderSize, 10080000, 0xC0);
    EXPECT_TRUE(PackHasSystemHeader(pack.data()));
}

TEST(PesPieceHeader, LayoutOfEachKind)
{
    // The last number of each piece is its payload size, which counts towards the length field
    // although only the header is written. For the Dolby case that is 3 + 5 PTS + 1 stuffing + 4
    // sub-stream + 50 = 63, or 0x3F.
    const struct {
        const char* name;
        PesPieceHeader piece;
        Bytes expected;
    } cases[] = {
        {"video with PTS",
         {0xE0, true, 21600, 0, 100},
         {0x00, 0x00, 0x01, 0xE0, 0x00, 0x6C, 0x80, 0x80, 0x05, 0x21, 0x00, 0x01, 0xA8, 0xC1}},
        {"continuation without PTS",
         {0xE0, false, 0, 0, 2039},
         {0x00, 0x00, 0x01, 0xE0, 0x07, 0xFA, 0x80, 0x00, 0x00}},
        {"ten stuffing bytes",
         {0xC0, true, 21600, 10, 2010},
         {0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC, 0x80, 0x80, 0x0F, 0x21, 0x00, 0x01,
          0xA8, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"dolby sub-stream",
         {0xBD, true, 21600, 1, 50},
         {0x00, 0x00, 0x01, 0xBD, 0x00, 0x3F, 0x80, 0x80, 0x06, 0x21, 0x00, 0x01, 0xA8, 0xC1, 0xFF,
          0x80, 0x02, 0x00, 0x01}},
    };
    for (const auto& c : cases) {
        // If the writer reported more bytes than it wrote, the EE fill would remain visible in the
        // comparison.
        Bytes out(64, 0xEE);
        const size_t size = WritePesPieceHeader(out.data(), c.piece);
        EXPECT_EQ(size, c.expected.size()) << c.name;
        EXPECT_EQ(size, PesPieceHeaderSize(c.piece)) << c.name;
        out.resize(size);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(PaddingPacket, FillsTheRestWithFF)
{
    // Starting from zeros, a count of 286 proves that the whole body was written. 286 is 0x011E,
    // the length field checked above it.
    Bytes out(6 + 286, 0);
    WritePaddingPacket(out.data(), 286);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x00, 0x00, 0x01, 0xBE, 0x01, 0x1E}));
    EXPECT_EQ(std::count(out.begin() + 6, out.end(), 0xFF), 286);
}

}  // namespace
}  // namespace satlyx::capture
