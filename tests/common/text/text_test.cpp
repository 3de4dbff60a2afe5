#include <gtest/gtest.h>

#include "common/text/ansi_text.h"
#include "common/text/base64.h"

namespace satlyx::text {
namespace {

TEST(Base64Test, PadsRemaindersOfOneAndTwoBytes)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"root:quenlaft", "cm9vdDpxdWVubGFmdA=="},
        {":", "Og=="},
        {"\xff\xfe\xfd",
         "//79"},  // bytes are unsigned octets, the last two letters of the alphabet
        {std::string_view("\0\0", 2), "AAA="},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(EncodeBase64(plain), encoded) << plain;
}

TEST(AnsiTextTest, ConvertsUtf8ToTheWesternCodePage)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Das Erste", "Das Erste"},
        {"M\xc3\xbc"
         "nchen \xc3\x84rger \xc3\x9f",
         "M\xfcnchen \xc4rger \xdf"},
        {"\xe2\x82\xac 5", "\x80 5"},  // euro sign
        {"\xe2\x80\x9eZitat\xe2\x80\x9c", "\x84Zitat\x93"},
        {"\xe4\xb8\xad", "?"},       // no such character in the code page
        {"\xf0\x9f\x93\xba", "??"},  // outside the BMP: one '?' per UTF-16 unit
        {"a\xff"
         "b",
         "a?b"},                                // invalid byte
        {"\xc2", "?"},                          // truncated sequence
        {std::string_view("ab\0cd", 5), "ab"},  // stops at a zero byte
        {"", ""},
    };
    for (const auto& [utf8, ansi] : cases) EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << utf8;
}

TEST(AnsiTextTest, ConvertsTheWesternCodePageBackToUtf8)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Das Erste", "Das Erste"},
        {"Sch\xf6ne Gr\xfc\xdf" "e", "Sch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f" "e"},
        {"\x80 5", "\xe2\x82\xac 5"},  // euro sign
        {"\x84Zitat\x93", "\xe2\x80\x9eZitat\xe2\x80\x9c"},
        {"\x81", "\xc2\x81"},  // a byte the code page leaves undefined
        {std::string_view("ab\0cd", 5), "ab"},
        {"", ""},
    };
    for (const auto& [ansi, utf8] : cases) {
        EXPECT_EQ(AnsiToUtf8(ansi), utf8) << ansi;
        EXPECT_EQ(Utf8ToAnsi(utf8), ansi.substr(0, ansi.find('\0'))) << ansi;
    }
    EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDCFA"), "\xf0\x9f\x93\xba");
    EXPECT_EQ(Utf16ToUtf8(u"a\xD83D"), "a\xef\xbf\xbd");  // a lone surrogate
}

TEST(AnsiTextTest, Utf16KeepsSupplementaryCharactersAsPairs)
{
    EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x93\xba"), std::u16string(u"\xD83D\xDCFA"));
    EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), std::u16string(u"\xFFFD\xFFFD\xFFFD"));  // surrogate
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), std::u16string(u"\xFFFD\xFFFD"));            // overlong "/"
}

}  // namespace
}  // namespace satlyx::text
