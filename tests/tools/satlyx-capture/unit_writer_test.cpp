/*
 * Checks that UnitWriter hands its sink whole units, however the input is sliced. A unit is closed
 * by the start of the next one, so each test stream ends with an open unit that must not come out.
 * Feed cuts the bytes into slices, and Collected gathers what the sink receives for comparison
 * with the closed units.
 */
#include "tools/satlyx-capture/unit_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace satlyx::capture {
namespace {

// A pack marked with its number; unitStart puts a system header behind its pack header.
std::string Pack(char number, bool unitStart)
{
    std::string pack(2048, number);
    // The explicit length is needed because the start code begins with zero bytes, which would
    // otherwise end the string at once.
    pack.replace(0, 4, std::string("\0\0\1\xBA", 4));
    if (unitStart) pack.replace(14, 4, std::string("\0\0\1\xBB", 4));
    return pack;
}

struct Collected {
    std::string out;
    // The returned function keeps a pointer to this object, so the Collected must outlive the
    // writer that holds it.
    UnitWriter::Sink Sink()
    {
        return [this](const uint8_t* data, size_t size) {
            out.append(reinterpret_cast<const char*>(data), size);
            return true;
        };
    }
};

void Feed(UnitWriter& writer, const std::string& bytes, size_t slice)
{
    for (size_t at = 0; at < bytes.size(); at += slice) {
        std::string part = bytes.substr(at, slice);
        ASSERT_TRUE(writer.Write(reinterpret_cast<const uint8_t*>(part.data()), part.size()));
    }
}

TEST(UnitWriter, ProgramStreamPassesWholeUnitsOnly)
{
    const std::string unit1 = Pack('a', true) + Pack('b', false) + Pack('c', false);
    const std::string unit2 = Pack('d', true) + Pack('e', false);
    const std::string open = Pack('f', true) + Pack('g', false);
    for (size_t slice : {size_t{2048}, size_t{1000}, size_t{7}}) {
        Collected collected;
        UnitWriter writer(StreamKind::ProgramStream, collected.Sink());
        Feed(writer, unit1 + unit2 + open, slice);
        EXPECT_EQ(collected.out, unit1 + unit2) << slice;
        EXPECT_EQ(writer.Held(), open.size());
    }
}

TEST(UnitWriter, VideoElementaryCutsAtSequenceHeaders)
{
    const std::string header("\0\0\1\xB3", 4);
    // The start code at the end is not a sequence header, so it stays inside the unit and must not
    // cut it.
    const std::string unit1 = header + std::string(100, 'x') + std::string("\0\0\1\0", 4);
    const std::string unit2 = header + std::string(50, 'y');
    const std::string open = header + std::string(30, 'z');
    // Slices of 1 and 3 bytes split the four-byte sequence header across calls, so it must be
    // recognised over the seam.
    for (size_t slice : {size_t{1}, size_t{3}, size_t{64}, size_t{1000}}) {
        Collected collected;
        UnitWriter writer(StreamKind::VideoElementary, collected.Sink());
        Feed(writer, unit1 + unit2 + open, slice);
        EXPECT_EQ(collected.out, unit1 + unit2) << slice;
    }
}

TEST(UnitWriter, AudioPassesStraightOnAndAFailedSinkIsReported)
{
    Collected collected;
    UnitWriter audio(StreamKind::AudioElementary, collected.Sink());
    Feed(audio, "\xFF\xFD\xA0 frame", 3);
    EXPECT_EQ(collected.out, "\xFF\xFD\xA0 frame");

    UnitWriter closed(StreamKind::ProgramStream, [](const uint8_t*, size_t) { return false; });
    // The second unit start closes the first unit, which makes the writer call the refusing sink.
    std::string packs = Pack('a', true) + Pack('b', true);
    EXPECT_FALSE(closed.Write(reinterpret_cast<const uint8_t*>(packs.data()), packs.size()));
}

}  // namespace
}  // namespace satlyx::capture
