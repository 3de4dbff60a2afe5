/*
 * Checks the 16-bit and 32-bit helpers in both byte orders against bytes written out by hand.
 */
#include "common/bytes/byte_order.h"

#include <gtest/gtest.h>

#include <array>

namespace satlyx {
namespace {

// One index array shows every helper's byte order at a glance.
TEST(ByteOrder, ReadsAndWritesBothOrders)
{
    const std::array<uint8_t, 4> index{0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(GetUInt16BE(index.data()), 0x0102);
    EXPECT_EQ(GetUInt32BE(index.data()), 0x01020304u);
    EXPECT_EQ(GetUInt16LE(index.data()), 0x0201);
    EXPECT_EQ(GetUInt32LE(index.data()), 0x04030201u);

    std::array<uint8_t, 4> out{};
    PutUInt32BE(out.data(), 0x01020304u);
    EXPECT_EQ(out, index);
    PutUInt32LE(out.data(), 0x04030201u);
    EXPECT_EQ(out, index);
    // The 16-bit helpers fill just the first two bytes; the other two still hold the previous
    // value and are not compared.
    PutUInt16BE(out.data(), 0xFFEE);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xEE);
    PutUInt16LE(out.data(), 0xFFEE);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[1], 0xFF);
    // The high bit is set in every byte, so sign extension while combining them would show.
    EXPECT_EQ(GetUInt32BE(std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFE}.data()), 0xFFFFFFFEu);
}

}  // namespace
}  // namespace satlyx
