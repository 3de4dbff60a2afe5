/*
 * Pins down what each output pin offers and accepts: the media type GUIDs, the bytes of the format
 * blocks and the buffers requested for each kind. Offered types are compared with literal GUID
 * texts, and the audio and colour bar blocks with hand-written bytes or offsets. The acceptance
 * tests give AcceptsMediaType one GUID triple at a time with a block for 720 x 576, then vary the
 * filter's picture size and the block's length.
 */
#include "capture/pins/media_types.h"

#include <gtest/gtest.h>

#include <string>

#include "capture/pins/buffer_request.h"
#include "common/bytes/byte_order.h"
#include "common/media/mpeg2_video_format.h"

namespace satlyx::pins {
namespace {

struct OfferedCase {
    PinKind kind;
    const char* major;
    const char* subtype;
    const char* formatType;
    // Zero for the pins that offer no format block.
    size_t formatSize;
};

class OfferedType : public testing::TestWithParam<OfferedCase> {};

TEST_P(OfferedType, HasTheTableGuidsAndBlockSize)
{
    const OfferedCase& c = GetParam();
    const PinMediaType type = OfferedMediaType(c.kind, 720, 576);
    EXPECT_EQ(FormatGuid(type.major), c.major);
    EXPECT_EQ(FormatGuid(type.subtype), c.subtype);
    EXPECT_EQ(FormatGuid(type.formatType), c.formatType);
    EXPECT_EQ(type.format.size(), c.formatSize);
    EXPECT_FALSE(type.temporalCompression);
}

constexpr const char* kNullText = "{00000000-0000-0000-0000-000000000000}";
INSTANTIATE_TEST_SUITE_P(
    EveryPin, OfferedType,
    testing::Values(OfferedCase{PinKind::ProgramStream, "{E436EB83-524F-11CE-9F53-0020AF0BA770}",
                                "{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}",
                                "{0F6417D6-C318-11D0-A43F-00A0C9223196}", 0},
                    OfferedCase{PinKind::VideoElementary, "{73646976-0000-0010-8000-00AA00389B71}",
                                "{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}",
                                "{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}", 132},
                    OfferedCase{PinKind::AudioElementary, "{73647561-0000-0010-8000-00AA00389B71}",
                                "{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}",
                                "{E06D80E5-DB46-11CF-B4D1-00805F6CBBEA}", 40},
                    OfferedCase{PinKind::ColourBars, "{73646976-0000-0010-8000-00AA00389B71}",
                                "{32595559-0000-0010-8000-00AA00389B71}",
                                "{05589F80-C356-11CE-BF01-00AA0055595A}", 1128},
                    OfferedCase{PinKind::EmptyAudio, kNullText, kNullText, kNullText, 0}));

TEST(PinTable, NamesAndKindsInCreationOrder)
{
    const char* names[] = {"Video", "Audio", "PS", "V_ES", "A_ES"};
    const int kinds[] = {3, 4, 0, 1, 2};
    // The loop runs over the table itself, so both lists above need an entry for each pin the
    // table gains.
    for (size_t i = 0; i < kOutputPins.size(); ++i) {
        EXPECT_STREQ(kOutputPins[i].name, names[i]);
        // The kinds are compared as numbers, so renumbering PinKind fails here just as reordering
        // the table does.
        EXPECT_EQ(static_cast<int>(kOutputPins[i].kind), kinds[i]);
    }
}

TEST(AudioFormat, MatchesTheBlockByteForByte)
{
    // Multi-byte fields are little-endian, so 48000 = 0xBB80 appears as 80 BB 00 00. The byte rate
    // follows from the bit rate: 192000 / 8 = 24000.
    const std::vector<uint8_t> expected{
        0x50, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00,  // tag, channels, 48000
        0xC0, 0x5D, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00,  // 24000, align 1, 16 bits
        0x00, 0x00, 0x02, 0x00, 0x00, 0xEE, 0x02, 0x00,  // extra 0, layer 2, 192000
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // mode, extension, emphasis, flags
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // presentation time
    };
    EXPECT_EQ(BuildMpegAudioFormat(), expected);
}

TEST(VideoInfo, OnlyTheListedFieldsAreSet)
{
    // The odd width makes the rounding of the row length visible in the image size: 1444 * 576 =
    // 831744, where unrounded rows would give 1442 * 576 = 830592.
    const std::vector<uint8_t> block = BuildColourBarsFormat(721, 576);
    ASSERT_EQ(block.size(), 1128u);
    const uint32_t imageSize = 1444 * 576;  // 721 * 2 = 1442 bytes, rounded up to 1444
    struct Field {
        size_t offset;
        size_t size;
        uint32_t value;
    };
    // The 400000 at offset 40 is a 64-bit frame duration, checked as two halves with the upper one
    // zero. 0x32595559 spells YUY2 when its bytes are read in little-endian order.
    const Field fields[] = {{40, 4, 400000}, {44, 4, 0},          {48, 4, 40},
                            {52, 4, 721},    {56, 4, 576},        {60, 2, 1},
                            {62, 2, 16},     {64, 4, 0x32595559}, {68, 4, imageSize}};
    std::vector<bool> covered(block.size(), false);
    for (const Field& f : fields) {
        const uint32_t value =
            f.size == 2 ? GetUInt16LE(&block[f.offset]) : GetUInt32LE(&block[f.offset]);
        EXPECT_EQ(value, f.value) << "offset " << f.offset;
        for (size_t i = 0; i < f.size; ++i) covered[f.offset + i] = true;
    }
    // Each byte outside the listed fields must be zero, so a value written to a wrong offset fails
    // here even when the listed fields are right.
    for (size_t i = 0; i < block.size(); ++i) {
        if (!covered[i]) {
            EXPECT_EQ(block[i], 0) << "offset " << i;
        }
    }
    EXPECT_EQ(OfferedMediaType(PinKind::ColourBars, 721, 576).sampleSize, imageSize);
    // Without a picture size the colour bars report a sample size of 0; no default picture stands
    // in, unlike in the video elementary block below.
    EXPECT_EQ(OfferedMediaType(PinKind::ColourBars, 0, 0).sampleSize, 0u);
}

// A decoder takes the video pin only with a complete MPEG2VIDEOINFO block; before the receiver
// has named the picture size, the broadcast size stands in.
TEST(VideoElementaryFormat, IsACompleteBlockOfThePictureSize)
{
    const struct {
        int32_t width, height, blockWidth, blockHeight;
    } cases[] = {{544, 576, 544, 576}, {0, 0, 720, 576}};
    for (const auto& c : cases) {
        const PinMediaType type = OfferedMediaType(PinKind::VideoElementary, c.width, c.height);
        EXPECT_EQ(type.format, media::Mpeg2VideoFormat(c.blockWidth, c.blockHeight)) << c.width;
        // Reading the width straight from the block ties it to the number in the table. The
        // comparison above alone would also pass if both sides were built with the same wrong
        // width.
        EXPECT_EQ(GetUInt32LE(&type.format[media::mpeg2_video_format::kBitmapHeader + 4]),
                  static_cast<uint32_t>(c.blockWidth));
    }
}

struct AcceptCase {
    const char* what;
    PinKind kind;
    Guid major;
    Guid subtype;
    Guid formatType;
    bool accepted;
};

class AcceptType : public testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptType, FollowsThePinRules)
{
    const AcceptCase& c = GetParam();
    // The same 720 x 576 block goes into every case, so a different outcome comes from the pin
    // kind and the GUIDs alone.
    const auto format = BuildColourBarsFormat(720, 576);
    EXPECT_EQ(AcceptsMediaType(c.kind, c.major, c.subtype, c.formatType, format, 720, 576),
              c.accepted)
        << c.what;
}

using namespace media_guid;
// Acceptance is not plain equality with the offered type: V_ES takes kFormatVideoInfo although it
// offers the MPEG-2 video format, and PS takes kNull as its format type. A wrong major type or
// subtype is refused, and the empty audio pin refuses the very triple that A_ES accepts.
INSTANTIATE_TEST_SUITE_P(
    Rules, AcceptType,
    testing::Values(AcceptCase{"PS own type", PinKind::ProgramStream, kMediaTypeStream,
                               kSubtypeMpeg2Program, kNull, true},
                    AcceptCase{"PS video type", PinKind::ProgramStream, kMediaTypeVideo,
                               kSubtypeMpeg2Video, kFormatMpeg2Video, false},
                    AcceptCase{"V_ES own type", PinKind::VideoElementary, kMediaTypeVideo,
                               kSubtypeMpeg2Video, kFormatVideoInfo, true},
                    AcceptCase{"V_ES stream major", PinKind::VideoElementary, kMediaTypeStream,
                               kSubtypeMpeg2Video, kFormatMpeg2Video, false},
                    AcceptCase{"A_ES own type", PinKind::AudioElementary, kMediaTypeAudio,
                               kSubtypeMpeg2Audio, kFormatMpeg2Audio, true},
                    AcceptCase{"A_ES program subtype", PinKind::AudioElementary, kMediaTypeAudio,
                               kSubtypeMpeg2Program, kFormatMpeg2Audio, false},
                    AcceptCase{"Video own type", PinKind::ColourBars, kMediaTypeVideo, kSubtypeYuy2,
                               kFormatVideoInfo, true},
                    AcceptCase{"Video MPEG-2", PinKind::ColourBars, kMediaTypeVideo,
                               kSubtypeMpeg2Video, kFormatVideoInfo, false},
                    AcceptCase{"Audio anything", PinKind::EmptyAudio, kMediaTypeAudio,
                               kSubtypeMpeg2Audio, kFormatMpeg2Audio, false}));

TEST(AcceptType, ColourBarsNeedTheFilterPictureSize)
{
    const auto format = BuildColourBarsFormat(720, 576);
    // The block says 720 and the filter 704, so the type is refused although its GUIDs are those
    // accepted above.
    EXPECT_FALSE(AcceptsMediaType(PinKind::ColourBars, kMediaTypeVideo, kSubtypeYuy2,
                                  kFormatVideoInfo, format, 704, 576));
    // The fields that are set end at byte 72, so the first 80 bytes still hold the picture size;
    // the refusal has to come from the length.
    EXPECT_FALSE(AcceptsMediaType(PinKind::ColourBars, kMediaTypeVideo, kSubtypeYuy2,
                                  kFormatVideoInfo, std::span(format).first(80), 720, 576));
}

TEST(BufferDecision, ColourBarsOneImageOthersThirtyTwoBlocks)
{
    // 829440 is one 720 x 576 picture at two bytes per pixel, and the request is for exactly that.
    const BufferRequest bars = DecideBuffers(PinKind::ColourBars, 829440);
    EXPECT_EQ(bars.count, 1);
    EXPECT_EQ(bars.size, 829440);
    for (PinKind kind : {PinKind::ProgramStream, PinKind::VideoElementary, PinKind::AudioElementary,
                         PinKind::EmptyAudio}) {
        // The image size of 1 must play no part for these pins.
        const BufferRequest r = DecideBuffers(kind, 1);
        EXPECT_EQ(r.count, 32);
        EXPECT_EQ(r.size, 147456);
        EXPECT_EQ(r.alignment, 1);
        EXPECT_EQ(r.prefix, 0);
        // 131072 bytes would hold a whole video elementary block, yet they are below the requested
        // size and so refused; a grant equal to the request passes.
        EXPECT_FALSE(BufferGrantAcceptable(r, 131072));
        EXPECT_TRUE(BufferGrantAcceptable(r, 147456));
    }
}

}  // namespace
}  // namespace satlyx::pins
