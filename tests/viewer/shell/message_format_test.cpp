/*
 * Checks FormatMessageText, which fills placeholders from a list of typed arguments. Arguments
 * must match the format in number and kind, and a mismatch or an unsupported placeholder yields no
 * text at all instead of a partial one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "viewer/shell/messages/message_format.h"

namespace satlyx::viewer {
namespace {

struct FormatCase {
    const char* format;
    std::vector<MessageArgument> arguments;
    // Holds nullopt when the format must be rejected.
    std::optional<std::string> expected;
};

TEST(MessageFormatTest, PlaceholdersMustMatchTheArguments)
{
    // The precision in "%.2d" pads with zeros, so the minute 5 becomes "05"; a doubled percent
    // sign needs no argument.
    const FormatCase cases[] = {
        {"Der Position %d wurde bisher noch kein Kanal zugewiesen.",
         {5},
         "Der Position 5 wurde bisher noch kein Kanal zugewiesen."},
        {"Die Benachrichtigung erfolgt um %d:%.2d Uhr.",
         {9, 5},
         "Die Benachrichtigung erfolgt um 9:05 Uhr."},
        {"Der Ausgabe-PIN \"%s\" wurde nicht gefunden!",
         {"PS"},
         "Der Ausgabe-PIN \"PS\" wurde nicht gefunden!"},
        {"100%% sicher", {}, "100% sicher"},
        {"%s", {5}, std::nullopt},       // a text placeholder given a number
        {"%d", {"x"}, std::nullopt},     // and the other way round
        {"%d %d", {1}, std::nullopt},    // too few arguments
        {"%d", {1, 2}, std::nullopt},    // too many
        {"%n", {1}, std::nullopt},       // never writes through a pointer
        {"%99999d", {1}, std::nullopt},  // no unbounded widths
        {"%ld", {1}, std::nullopt},
        {"trailing %", {}, std::nullopt},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatMessageText(c.format, c.arguments), c.expected);
    }
    const std::string longText(600, 'x');
    const MessageArgument argument[] = {std::string_view(longText)};
    auto cut = FormatMessageText("%s", argument);
    ASSERT_TRUE(cut.has_value());
    // Overlong output is not an error: 600 characters are cut to the first 511.
    EXPECT_EQ(cut->size(), 511u);
}

}  // namespace
}  // namespace satlyx::viewer
