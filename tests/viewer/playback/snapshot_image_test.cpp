/*
 * Checks the two ways from raw picture bytes to a 24-bit BMP snapshot. For a grabbed YUY2 frame,
 * SnapshotFrameGeometry works out size, stride and left edge, and EncodeSnapshotBitmap writes the
 * file, with pixels that must match ConvertYuvPixel. A renderer's packed RGB bitmap goes through
 * EncodeRendererSnapshot instead. Both give bottom-up rows padded to four bytes, and input that
 * does not fit its stated geometry gives an empty optional. Frames and bitmaps are built in
 * memory, so the tests need neither a graph nor a disk.
 */
#include "viewer/playback/snapshot_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/bytes/byte_order.h"

namespace satlyx::viewer {
namespace {

// Fills a YUY2 frame with one colour. Four bytes (Y U Y V) carry two pixels, hence the halved
// count: 720 x 576 gives 207,360 pairs, or 829,440 bytes. Width times height must be even, or the
// last pixel is lost.
std::vector<uint8_t> Frame(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> frame;
    for (int i = 0; i < width * height / 2; ++i) frame.insert(frame.end(), {y, u, y, v});
    return frame;
}

TEST(SnapshotImageTest, PixelConversionClampsAndTruncates)
{
    struct Case {
        int y, u, v;
        Bgr expected;
    };
    // The expected values are in the order blue, green, red. With the usual BT.601 factor, 1.164 *
    // (235 - 16) is 254.9, so white must come out as 254: the fraction is cut off, not rounded.
    // The other expectations that refer to white rely on this 254 as well.
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0}},
        {235, 128, 128, {254, 254, 254}},
        {255, 128, 255, {255, 174, 255}},  // red clamps at 255
        {16, 255, 128, {255, 0, 0}},       // green clamps at 0
        {0, 0, 0, {0, 135, 0}},
        {81, 90, 240, {0, 0, 254}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "," << c.u << "," << c.v);
        EXPECT_EQ(ConvertYuvPixel(c.y, c.u, c.v), c.expected);
    }
}

TEST(SnapshotImageTest, BitmapHeaderIsWrittenByteForByte)
{
    auto file = EncodeSnapshotBitmap(Frame(720, 576, 16, 128, 128), 720, 576);
    ASSERT_TRUE(file.has_value());
    // 720 pixels take 2160 bytes, already a multiple of 4, so 54 + 2160 * 576 = 1,244,214 with no
    // padding.
    ASSERT_EQ(file->size(), 1'244'214u);
    // Numbers are little-endian: 36 FC 12 00 is 0x12FC36, the file size of 1,244,214, and D0 02 is
    // 720. The pixels start at 54, after 14 bytes of file header and 40 of picture header. The
    // last 24 bytes stay zero; an uncompressed bitmap may leave its image size at 0.
    const uint8_t expected[54] = {
        'B', 'M', 0x36, 0xFC, 0x12, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 0xD0, 0x02, 0, 0, 0x40, 0x02, 0, 0, 1, 0, 24, 0,  // size, w, h, planes, bpp
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(file->begin(), file->begin() + 54),
              std::vector<uint8_t>(expected, expected + 54));

    auto narrow = EncodeSnapshotBitmap(Frame(704, 576, 16, 128, 128), 704, 576);
    ASSERT_TRUE(narrow.has_value());
    EXPECT_EQ(narrow->size(), 1'216'566u);
}

TEST(SnapshotImageTest, TopLineBecomesTheLastRowAndPairsShareChroma)
{
    // Two lines of four pixels: the top one red-ish pairs, the bottom one black.
    std::vector<uint8_t> frame = {81, 90, 145, 240, 16, 128, 235, 128,   // top line
                                  16, 128, 16, 128, 16, 128, 16, 128};  // bottom line
    auto file = EncodeSnapshotBitmap(frame, 4, 2);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->size(), 54u + 2 * 12);
    const std::vector<uint8_t> bottomRow(12, 0);
    // The file stores the bottom line first, so the black line must fill bytes 54 to 65 although
    // it comes second in the frame.
    EXPECT_EQ(std::vector<uint8_t>(file->begin() + 54, file->begin() + 66), bottomRow);
    Bgr first = ConvertYuvPixel(81, 90, 240);
    Bgr second = ConvertYuvPixel(145, 90, 240);
    Bgr white = ConvertYuvPixel(235, 128, 128);
    // The first pair has lumas 81 and 145 but a single U of 90 and V of 240, so both pixels are
    // converted with the same chroma. The second pair has neutral chroma and gives black, then
    // white.
    const std::vector<uint8_t> topRow = {first.blue,  first.green,  first.red,  second.blue,
                                         second.green, second.red,  0,          0,
                                         0,            white.blue,  white.green, white.red};
    EXPECT_EQ(std::vector<uint8_t>(file->begin() + 66, file->end()), topRow);
}

TEST(SnapshotImageTest, UnusableFramesAreRefused)
{
    struct Case {
        size_t bytes;
        int width, height;
    };
    // Several entries have exactly the bytes their size asks for, so that only the rule under test
    // can refuse them: 3 x 1 needs 6 bytes, 2 x 2 needs 8 and 8192 x 2 needs 32,768.
    const Case cases[] = {
        {0, 720, 576},            // no frame yet
        {829'440, 640, 576},      // byte count does not fit the geometry
        {829'440 + 2, 720, 576},  // one pixel pair too many
        {6, 3, 1},                // odd width: no YUY2 pairs
        {0, 0, 0},
        {8, 2, -2},
        {2u * 8192 * 2, 8192, 2},  // beyond the bounds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bytes);
        std::vector<uint8_t> frame(c.bytes, 128);
        EXPECT_FALSE(EncodeSnapshotBitmap(frame, c.width, c.height).has_value());
    }
    // A width that is not a multiple of 4 gets padded rows.
    auto padded = EncodeSnapshotBitmap(Frame(6, 2, 16, 128, 128), 6, 2);
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(padded->size(), 54u + 2 * 20);
    // Six pixels take 18 bytes, padded to 20, and 54 + 2 * 20 = 94. The size field at offset 2
    // must count the padding too.
    EXPECT_EQ(GetUInt32LE(padded->data() + 2), 94u);
}

// The grabber's media type, whichever format block the deinterlacer connected with, gives the
// picture's size and the line stride; without a type the byte count alone decides.
TEST(SnapshotImageTest, FrameGeometryFromTheMediaType)
{
    using F = FrameFormatBlock;
    // The type lists format block, YUY2 flag, bitmap width and height, then the left and right
    // edge of rcSource. The geometry lists width, height, stride in bytes and the byte offset of
    // the left edge.
    struct Case {
        const char* what;
        FrameMediaType type;
        size_t bytes;
        std::optional<FrameGeometry> geometry;
    };
    // The stride comes from bytes divided by lines: 768 * 2 * 576 bytes over 576 lines give 1536,
    // even when the type says 720 pixels. A left edge of 16 becomes offset 32, while 15 is lowered
    // to 14 and gives 28, because a YUY2 pair cannot be split. Taking 1152 bytes off a full frame
    // leaves whole lines of 1438 bytes, which is too short for the 1440 that 720 pixels need.
    const Case cases[] = {
        {"VideoInfo 720x576", {F::VideoInfo, true, 720, 576}, 829'440, FrameGeometry{720, 576, 1440}},
        {"VideoInfo2 720x576", {F::VideoInfo2, true, 720, 576}, 829'440,
         FrameGeometry{720, 576, 1440}},
        {"top-down height", {F::VideoInfo2, true, 704, -576}, 811'008,
         FrameGeometry{704, 576, 1408}},
        {"padded lines of 768 pixels", {F::VideoInfo, true, 720, 576}, 768u * 2 * 576,
         FrameGeometry{720, 576, 1536}},
        {"stride in biWidth, picture in rcSource", {F::VideoInfo2, true, 768, 576, 0, 720},
         768u * 2 * 576, FrameGeometry{720, 576, 1536}},
        {"picture in rcSource from column 16", {F::VideoInfo2, true, 736, 576, 16, 736},
         736u * 2 * 576, FrameGeometry{720, 576, 1472, 32}},
        {"odd left edge: from the start of its pair", {F::VideoInfo2, true, 736, 576, 15, 735},
         736u * 2 * 576, FrameGeometry{720, 576, 1472, 28}},
        {"rcSource beyond the bitmap: the whole bitmap", {F::VideoInfo2, true, 736, 576, 100, 820},
         736u * 2 * 576, FrameGeometry{736, 576, 1472}},
        {"480 lines", {F::VideoInfo, true, 720, 480}, 691'200, FrameGeometry{720, 480, 1440}},
        {"no type: 576 lines by the byte count", {}, 829'440, FrameGeometry{720, 576, 1440}},
        {"no type: 704 wide", {}, 811'008, FrameGeometry{704, 576, 1408}},
        {"no type, too few bytes", {}, 1000, std::nullopt},
        {"not YUY2", {F::VideoInfo, false, 720, 576}, 829'440, std::nullopt},
        {"fewer bytes than the lines need", {F::VideoInfo2, true, 720, 576}, 829'440 - 1152,
         std::nullopt},
        {"bytes not a whole number of lines", {F::VideoInfo, true, 720, 576}, 829'441,
         std::nullopt},
        {"no height", {F::VideoInfo, true, 720, 0}, 829'440, std::nullopt},
        {"beyond the bounds", {F::VideoInfo, true, 8192, 2}, 8192u * 4, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapshotFrameGeometry(c.type, c.bytes), c.geometry) << c.what;
    }
}

// The 2 x 2 bitmap of a black top line over a white one: rows of 6 bytes padded to 8, the top
// line (black) last.
void ExpectWhiteOverBlackRows(const std::vector<uint8_t>& file)
{
    // The ranges below read up to byte 68, so the size has to be checked first. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(file.size(), 54u + 2 * 8);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 60),
              std::vector<uint8_t>(6, 254));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 62, file.begin() + 68),
              std::vector<uint8_t>(6, 0));
}

TEST(SnapshotImageTest, PaddedLinesLeaveThePaddingOut)
{
    // Two lines of 2 pixels in a stride of 8 bytes: the last 4 bytes of each line are padding.
    const std::vector<uint8_t> frame = {16, 128, 16, 128, 255, 255, 255, 255,
                                        235, 128, 235, 128, 0, 0, 0, 0};
    auto file = EncodeSnapshotBitmap(frame, 2, 2, 8);
    ASSERT_TRUE(file.has_value());
    ExpectWhiteOverBlackRows(*file);
    // A stride of 2 is shorter than the 4 bytes that two pixels need.
    EXPECT_FALSE(EncodeSnapshotBitmap(frame, 2, 2, 2).has_value());
}

TEST(SnapshotImageTest, EachLineStartsAtThePicturesLeftEdge)
{
    // Two lines of 4 pixels; the picture is the right-hand pair of each.
    const std::vector<uint8_t> frame = {255, 255, 255, 255, 16, 128, 16, 128,
                                        255, 255, 255, 255, 235, 128, 235, 128};
    // The geometry is width 2, height 2, stride 8 and left edge at byte 4. The picture ends at 4 +
    // 2 * 2 = 8, exactly at the end of its line, so this is the largest left edge that still fits.
    auto file = EncodeSnapshotBitmap(frame, FrameGeometry{2, 2, 8, 4});
    ASSERT_TRUE(file.has_value());
    ExpectWhiteOverBlackRows(*file);
    // A picture reaching past its line, or starting inside a pair, is refused.
    EXPECT_FALSE(EncodeSnapshotBitmap(frame, FrameGeometry{2, 2, 8, 8}).has_value());
    // Byte 2 leaves room enough, as 2 + 4 is 6 of 8, so only the start in the middle of a pair can
    // cause the refusal.
    EXPECT_FALSE(EncodeSnapshotBitmap(frame, FrameGeometry{2, 2, 8, 2}).has_value());
}

// A renderer's packed bitmap: header, optional colour masks, then rows of 24 or 32 bits.
std::vector<uint8_t> PackedBitmap(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                                  const std::vector<uint32_t>& pixels)
{
    // Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 is 3
    // words, so 12 bytes.
    const size_t row = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    // Compression 3 is BI_BITFIELDS: three 4-byte colour masks follow the header and push the
    // pixels back by 12 bytes.
    const size_t masks = compression == 3 ? 12 : 0;
    const size_t lines = static_cast<size_t>(height < 0 ? -height : height);
    std::vector<uint8_t> image(40 + masks + row * lines, 0);
    PutUInt32LE(image.data(), 40);
    PutUInt32LE(image.data() + 4, static_cast<uint32_t>(width));
    // A negative height marks a top-down bitmap; the cast keeps its two's complement bits, so -2
    // is stored as 0xFFFFFFFE.
    PutUInt32LE(image.data() + 8, static_cast<uint32_t>(height));
    PutUInt16LE(image.data() + 12, 1);
    PutUInt16LE(image.data() + 14, bits);
    PutUInt32LE(image.data() + 16, compression);
    if (masks) {
        PutUInt32LE(image.data() + 40, 0x00FF0000);
        PutUInt32LE(image.data() + 44, 0x0000FF00);
        PutUInt32LE(image.data() + 48, 0x000000FF);
    }
    for (size_t line = 0; line < lines; ++line) {
        for (int x = 0; x < width; ++x) {
            // Pixels are taken in stored order whatever the sign of the height, so the caller has
            // to list the rows to suit it. With a width of 0 nothing is read, and the list may be
            // empty.
            const uint32_t bgr = pixels[line * static_cast<size_t>(width) + static_cast<size_t>(x)];
            uint8_t* p = image.data() + 40 + masks + row * line + static_cast<size_t>(x) * bits / 8;
            // The low byte goes first, as blue: 0x010203 is stored as 3, 2, 1. At 32 bits the
            // fourth byte stays 0.
            p[0] = static_cast<uint8_t>(bgr);
            p[1] = static_cast<uint8_t>(bgr >> 8);
            p[2] = static_cast<uint8_t>(bgr >> 16);
        }
    }
    return image;
}

// The renderer's picture of 3 x 2 pixels in every form it may come in gives the same bottom-up
// 24-bit file with rows padded to 4 bytes.
TEST(SnapshotImageTest, RendererPicturesBecomeTheSameBitmap)
{
    // Stored order, bottom line first: 1 2 3 / 4 5 6, so the top line is 4 5 6.
    const std::vector<uint32_t> bottomUp = {0x010203, 0x040506, 0x070809,
                                            0x0A0B0C, 0x0D0E0F, 0x101112};
    // The same picture with its rows swapped, for the negative height: here the first stored row
    // is the top line, and the encoder has to turn the order round.
    const std::vector<uint32_t> topDown = {0x0A0B0C, 0x0D0E0F, 0x101112,
                                           0x010203, 0x040506, 0x070809};
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    };
    const Case cases[] = {
        {"32 bits bottom-up", PackedBitmap(3, 2, 32, 0, bottomUp)},
        {"32 bits top-down", PackedBitmap(3, -2, 32, 0, topDown)},
        {"32 bits with masks", PackedBitmap(3, 2, 32, 3, bottomUp)},
        {"24 bits, padded rows", PackedBitmap(3, 2, 24, 0, bottomUp)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = EncodeRendererSnapshot(c.image);
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(file->size(), kBitmapHeaderSize + 2 * 12);
        EXPECT_EQ(GetUInt32LE(file->data() + 18), 3u);
        // The height is written as a positive 2 for the top-down source too, since the file itself
        // is bottom-up.
        EXPECT_EQ(GetUInt32LE(file->data() + 22), 2u);
        EXPECT_EQ(GetUInt16LE(file->data() + 28), 24u);
        const std::vector<uint8_t> pixels(file->begin() + kBitmapHeaderSize, file->end());
        // Each row has 9 bytes of colour and 3 zero bytes of padding, whichever depth the source
        // had.
        EXPECT_EQ(pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,
                                                12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0}));
    }
}

TEST(SnapshotImageTest, RendererPicturesThatCannotBeReadAreRefused)
{
    const std::vector<uint32_t> pixels(6, 0x808080);
    std::vector<uint8_t> shortImage = PackedBitmap(3, 2, 32, 0, pixels);
    // One byte missing from the last row is enough for a refusal.
    shortImage.pop_back();
    std::vector<uint8_t> otherMasks = PackedBitmap(3, 2, 32, 3, pixels);
    // Gives red the mask that belongs to blue; only the usual red, green, blue layout is accepted.
    PutUInt32LE(otherMasks.data() + 40, 0x000000FF);
    std::vector<uint8_t> hugeHeader = PackedBitmap(3, 2, 32, 0, pixels);
    // The header states its own size, and the pixels are found from it, so a size far beyond the
    // image must be refused before anything is read there.
    PutUInt32LE(hugeHeader.data(), 0x7FFFFFFF);
    for (const auto& image : {shortImage, otherMasks, hugeHeader, PackedBitmap(3, 2, 16, 0, pixels),
                              PackedBitmap(0, 2, 32, 0, {}), PackedBitmap(3, 2, 32, 1, pixels),
                              std::vector<uint8_t>(39, 0)}) {
        EXPECT_FALSE(EncodeRendererSnapshot(image).has_value());
    }
}

TEST(SnapshotImageTest, FileNameIsDayMonthYearTimeAndMilliseconds)
{
    // Single digits are padded to two places and milliseconds to three, so 11 ms becomes 011.
    // Nearly every field has a value of its own, which makes a swapped pair show up.
    EXPECT_EQ(SnapshotFileName({3, 1, 2011, 8, 9, 10, 11}), "03012011-080910-011.bmp");
    EXPECT_EQ(SnapshotFileName({31, 12, 2026, 23, 59, 59, 999}), "31122026-235959-999.bmp");
}

}  // namespace
}  // namespace satlyx::viewer
