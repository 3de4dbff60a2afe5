/*
 * Pins down the text helpers for replies: finding the body behind the head, cutting at a zero
 * byte, picking a line and reading numbers. They report a missing part as an empty optional,
 * whereas the number readers give 0 for text without digits, so callers of those cannot tell "0"
 * from no number.
 */
#include "capture/receiver/reply_text.h"

#include <gtest/gtest.h>

namespace satlyx::capture {
namespace {

TEST(FindAfter, PositionAfterFirstOccurrenceOrNone)
{
    struct Case {
        std::string_view text, pattern;
        std::optional<size_t> expected;
    };
    // The result is the index behind the match: "bc" starts at 1 in "abcabc", which gives 3, and
    // the later match is ignored. An empty pattern matches nothing.
    const Case cases[] = {
        {"abcabc", "bc", 3},     {"abc", "abc", 3},         {"abc", "x", std::nullopt},
        {"", "a", std::nullopt}, {"abc", "", std::nullopt}, {"ab", "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindAfter(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(ReplyBody, StartsAfterTheFirstEmptyLineOfAnHttpReply)
{
    struct Case {
        std::string_view reply;
        std::optional<std::string_view> body;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\n511\n512\n", "511\n512\n"},
        {"HTTP/1.0 200 OK\n\nbody", "body"},
        // An empty line inside the body does not move the body's start.
        {"HTTP/1.0 200 OK\r\n\r\none\n\ntwo", "one\n\ntwo"},
        {"HTTP/1.0 200 OK\r\nA: b\r\n", std::nullopt},
        {"FTP 200\r\n\r\nx", std::nullopt},
        {"HTT", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplyBody(c.reply), c.body) << c.reply;
    }
}

TEST(ReplyText, EndsAtTheFirstZeroByte)
{
    // The length is given explicitly because a view built from the bare literal would already stop
    // at the zero byte.
    EXPECT_EQ(ReplyText(std::string_view("ab\0cd", 5)), "ab");
    EXPECT_EQ(ReplyText("abc"), "abc");
}

TEST(ReadDecimal, ReadsLikeAtoi)
{
    struct Case {
        std::string_view text;
        int32_t value;
    };
    // Values out of range stick at the nearest limit instead of wrapping. The lowest one is
    // written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"511", 511},
        {"  42\n", 42},
        {"-7x", -7},
        {"+3", 3},
        {"x12", 0},
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;
    }
}

TEST(ReadUnsigned, ReadsLikeScanfUnsigned)
{
    EXPECT_EQ(ReadUnsigned("77"), 77u);
    EXPECT_EQ(ReadUnsigned("4294967295"), 4294967295u);
    // The sign is accepted and the value wraps modulo 2^32, so -1 becomes the largest 32-bit
    // number.
    EXPECT_EQ(ReadUnsigned("-1"), 4294967295u);
    EXPECT_EQ(ReadUnsigned("Alpha"), 0u);
}

TEST(LineAt, LinesEndAtLineFeedsAndAnEmptyTailIsNoLine)
{
    EXPECT_EQ(LineAt("a\nb\n", 0), "a");
    EXPECT_EQ(LineAt("a\nb\n", 1), "b");
    EXPECT_EQ(LineAt("a\nb\n", 2), std::nullopt);
    EXPECT_EQ(LineAt("a\nb", 1), "b");
    // Only the line feed is removed; a carriage return stays part of the line, so a caller
    // comparing whole lines has to allow for it.
    EXPECT_EQ(LineAt("a\r\n", 0), "a\r");
}

}  // namespace
}  // namespace satlyx::capture
