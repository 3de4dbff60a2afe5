/*
 * Turns a grabbed YUY2 frame or the renderer's packed bitmap into a complete 24-bit bitmap file in
 * memory, and names such files by time. For a grabbed frame, the geometry function derives width,
 * height and stride from the media type and byte count, and the encoder takes those values. Both
 * encoders check the dimensions and buffer size before reading pixels, return nullopt for what
 * does not fit, and write behind headers made by one shared helper.
 */
#include "viewer/playback/snapshot_image.h"

#include <algorithm>
#include <cstdio>

#include "common/bytes/byte_order.h"

namespace satlyx::viewer {

namespace {

uint8_t ClampToByte(double value)
{
    // Clamping has to come before the cast, since converting an out-of-range double to a byte is
    // undefined; the fraction is cut off, not rounded.
    return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

// Rows of a 24-bit bitmap are padded to four bytes; for widths that are multiples of 4 there is
// no padding.
size_t RowBytes(int width)
{
    // Width 5 needs 15 bytes and gets 16; width 4 needs 12 and stays 12.
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

// The file and information headers of a bottom-up 24-bit bitmap of that size, pixels zeroed.
std::vector<uint8_t> EmptyBitmapFile(int width, int height)
{
    const size_t pixelBytes = RowBytes(width) * static_cast<size_t>(height);
    std::vector<uint8_t> file(kBitmapHeaderSize + pixelBytes, 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutUInt32LE(h + 2, static_cast<uint32_t>(file.size()));
    PutUInt32LE(h + 10, static_cast<uint32_t>(kBitmapHeaderSize));
    PutUInt32LE(h + 14, 40);
    PutUInt32LE(h + 18, static_cast<uint32_t>(width));
    // A positive height is what marks the rows as bottom-up, so both encoders must write the
    // picture's lowest line first.
    PutUInt32LE(h + 22, static_cast<uint32_t>(height));
    PutUInt16LE(h + 26, 1);
    PutUInt16LE(h + 28, 24);
    return file;
}

constexpr uint32_t kCompressionRgb = 0;        // BI_RGB
constexpr uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS: three masks follow the header

}  // namespace

Bgr ConvertYuvPixel(int y, int u, int v)
{
    // Video-range luma: 16 becomes 0, and 235 with neutral chroma (128, 128) becomes 254.9, stored
    // as 254 in all three colours.
    const double luma = 1.164 * (y - 16);
    const double cb = u - 128;
    const double cr = v - 128;
    return {ClampToByte(luma + 2.018 * cb), ClampToByte(luma - 0.813 * cr - 0.391 * cb),
            ClampToByte(luma + 1.596 * cr)};
}

std::optional<FrameGeometry> SnapshotFrameGeometry(const FrameMediaType& type, size_t byteCount)
{
    // Without a media type the grabber holds what the deinterlacer delivers: 576 lines of YUY2.
    constexpr int kAssumedLines = 576;
    if (type.format == FrameFormatBlock::None) {
        // YUY2 takes two bytes a pixel, so 829440 bytes / 1152 give a width of 720. A remainder is
        // dropped here, but the encoder's exact size check then refuses the frame.
        const size_t width = byteCount / (kAssumedLines * 2);
        if (width == 0 || width > static_cast<size_t>(kMaxSnapshotWidth)) return std::nullopt;
        return FrameGeometry{static_cast<int>(width), kAssumedLines, width * 2};
    }
    if (!type.yuy2) return std::nullopt;
    const int64_t bitmapWidth = type.bitmapWidth;
    // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    const int64_t height = type.bitmapHeight < 0 ? -int64_t{type.bitmapHeight} : type.bitmapHeight;
    if (bitmapWidth <= 0 || height <= 0 || bitmapWidth > kMaxSnapshotWidth ||
        height > kMaxSnapshotHeight) {
        return std::nullopt;
    }
    int64_t width = bitmapWidth;
    const int64_t sourceWidth = int64_t{type.sourceRight} - type.sourceLeft;
    // A narrower source rectangle cuts off the right-hand padding, while the stride still covers
    // the full row: 884736 bytes in 576 lines give stride 1536, of which a 720 pixel picture uses
    // 1440.
    if (sourceWidth > 0 && sourceWidth < bitmapWidth) width = sourceWidth;
    const size_t lines = static_cast<size_t>(height);
    if (byteCount % lines != 0) return std::nullopt;
    const size_t stride = byteCount / lines;
    if (stride < static_cast<size_t>(width) * 2) return std::nullopt;
    return FrameGeometry{static_cast<int>(width), static_cast<int>(height), stride};
}

std::optional<std::vector<uint8_t>> EncodeSnapshotBitmap(std::span<const uint8_t> frame,
                                                         int width, int height)
{
    // Checked before the cast, which would turn a negative width into a huge stride.
    if (width <= 0) return std::nullopt;
    return EncodeSnapshotBitmap(frame, width, height, static_cast<size_t>(width) * 2);
}

std::optional<std::vector<uint8_t>> EncodeSnapshotBitmap(std::span<const uint8_t> frame,
                                                         int width, int height, size_t stride)
{
    // An odd width is refused because YUY2 stores pixels in pairs that share their chroma.
    if (width <= 0 || height <= 0 || width % 2 != 0 || width > kMaxSnapshotWidth ||
        height > kMaxSnapshotHeight) {
        return std::nullopt;
    }
    const size_t frameRow = stride;
    if (stride < static_cast<size_t>(width) * 2 ||
        frame.size() != frameRow * static_cast<size_t>(height)) {
        return std::nullopt;
    }

    const size_t row = RowBytes(width);
    std::vector<uint8_t> file = EmptyBitmapFile(width, height);
    uint8_t* h = file.data();

    // The top line of the frame becomes the last row of the file.
    for (int line = 0; line < height; ++line) {
        const uint8_t* in = frame.data() + frameRow * static_cast<size_t>(line);
        uint8_t* out = h + kBitmapHeaderSize + row * static_cast<size_t>(height - 1 - line);
        for (int pair = 0; pair < width / 2; ++pair, in += 4) {
            // Four bytes hold two pixels: luma at 0 and 2, with the U at 1 and the V at 3 used for
            // both.
            for (int luma : {in[0], in[2]}) {
                Bgr pixel = ConvertYuvPixel(luma, in[1], in[3]);
                *out++ = pixel.blue;
                *out++ = pixel.green;
                *out++ = pixel.red;
            }
        }
    }
    return file;
}

std::optional<std::vector<uint8_t>> EncodeRendererSnapshot(std::span<const uint8_t> image)
{
    constexpr size_t kInfoHeader = 40;
    // The size test comes first so that the length field can be read; together they also cover the
    // fixed fields read below, which all lie within the first 40 bytes.
    if (image.size() < kInfoHeader || GetUInt32LE(image.data()) < kInfoHeader) return std::nullopt;
    const uint8_t* info = image.data();
    const size_t headerSize = GetUInt32LE(info);
    const int32_t width = static_cast<int32_t>(GetUInt32LE(info + 4));
    const int32_t signedHeight = static_cast<int32_t>(GetUInt32LE(info + 8));
    const unsigned bitCount = GetUInt16LE(info + 14);
    const uint32_t compression = GetUInt32LE(info + 16);
    const bool topDown = signedHeight < 0;
    const int64_t height = topDown ? -int64_t{signedHeight} : signedHeight;
    if (width <= 0 || height <= 0 || width > kMaxSnapshotWidth || height > kMaxSnapshotHeight ||
        (bitCount != 24 && bitCount != 32)) {
        return std::nullopt;
    }
    size_t pixelsAt = headerSize;
    // The masks sit between header and pixels, so the pixel start moves by 12 bytes. A 24-bit
    // image with bit fields falls through to the refusal below.
    if (compression == kCompressionBitFields && bitCount == 32) {
        // Only the usual order of the colours: red, green, blue masks from high to low.
        if (image.size() < headerSize + 12 || GetUInt32LE(info + headerSize) != 0x00FF0000u ||
            GetUInt32LE(info + headerSize + 4) != 0x0000FF00u ||
            GetUInt32LE(info + headerSize + 8) != 0x000000FFu) {
            return std::nullopt;
        }
        pixelsAt += 12;
    } else if (compression != kCompressionRgb) {
        return std::nullopt;
    }
    const size_t pixelSize = bitCount / 8;
    // Rows are padded to 32 bits: width 5 takes 16 bytes at 24 bits and 20 at 32 bits.
    const size_t inRow = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    const size_t lines = static_cast<size_t>(height);
    // Comparing the offset first keeps the unsigned subtraction from wrapping round.
    if (pixelsAt > image.size() || image.size() - pixelsAt < inRow * lines) return std::nullopt;

    std::vector<uint8_t> file = EmptyBitmapFile(width, static_cast<int>(height));
    const size_t outRow = RowBytes(width);
    for (size_t line = 0; line < lines; ++line) {
        // Both files bottom-up, unless the image is top-down.
        const size_t from = topDown ? lines - 1 - line : line;
        const uint8_t* in = image.data() + pixelsAt + inRow * from;
        uint8_t* out = file.data() + kBitmapHeaderSize + outRow * line;
        // Stepping by the input's pixel size skips the fourth byte of 32-bit pixels; only blue,
        // green and red are copied.
        for (int x = 0; x < width; ++x, in += pixelSize) {
            *out++ = in[0];
            *out++ = in[1];
            *out++ = in[2];
        }
    }
    return file;
}

std::string SnapshotFileName(const LocalTimeStamp& t)
{
    char name[64];
    // The milliseconds keep pictures taken within the same second apart. With the day in front,
    // sorting by name does not sort by time.
    std::snprintf(name, sizeof name, "%.2d%.2d%.4d-%.2d%.2d%.2d-%.3d.bmp", t.day, t.month, t.year,
                  t.hour, t.minute, t.second, t.millisecond);
    return name;
}

}  // namespace satlyx::viewer
