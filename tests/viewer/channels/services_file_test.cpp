/*
 * Checks how the text of a services file becomes providers, keys and channels, and how the parser
 * judges the end of the section. ParseServicesFile looks for a line reading just "services", then
 * takes entries of three lines up to "end". It fills the ChannelLists passed in and returns
 * whether the section was complete, cut short with usable entries, or broken. A last test covers
 * SplitLines, which settles what counts as a line end.
 */
#include "viewer/channels/services_file.h"

#include <gtest/gtest.h>

#include "viewer/channels/text_lines.h"

namespace satlyx::viewer {
namespace {

// Three-line entries as the receiver writes them.
std::string Entry(const std::string& key, const std::string& name, const std::string& provider)
{
    // Other fields stand before the provider, so p: has to be found inside the line and not at its
    // start.
    return key + "\n" + name + "\nc:000065,c:010066,p:" + provider + "\n";
}

const std::string kEins = Entry("6dca:00c00000:0437:0001:1:0", "Hanse Eins", "Hanse Rundfunk");
const std::string kRadio = Entry("6dd0:00c00000:0437:0001:2:0", "Hanse Welle", "Hanse Rundfunk");
const std::string kAlpen = Entry("002b:00c00000:0441:0001:1:0", "Alpenblick TV", "Alpenblick");
// The literal is split because the d would otherwise be read as another hex digit of the escape
// before it.
const std::string kSued = Entry("0030:00c00000:0441:0001:1:0", "Heimatkanal S\xc3\xbc" "d",
                                "ALPENBLICK");

struct Expected {
    // A channel's number joins two indexes, the provider in the upper 16 bits and the key in the
    // lower: 0x10002 is provider 1 with key 2.
    ServicesFileResult result;
    std::vector<std::string> providers;
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, uint32_t>> channels;
};

TEST(ServicesFileTest, EntriesProvidersAndTheEndOfTheSection)
{
    // The first line contains the word services too, but must not open the section.
    const std::string header = "mirado services format version 4\nservices\n";
    struct Case {
        const char* label;
        std::string text;
        Expected expected;
    };
    // Radio entries leave no trace: Alpenblick TV is third in the first row's file but gets key
    // index 1. Providers that differ only in case share the first spelling. Without an end line,
    // one TV entry is enough for Truncated, while radio alone gives Broken. Long names are cut to
    // 63 characters, but their whole line is consumed, so the next entry still starts at its key.
    const Case cases[] = {
        {"two providers, radio skipped, case-merged provider, umlaut converted",
         header + kEins + kRadio + kAlpen + kSued + "end\n",
         {ServicesFileResult::Complete,
          {"Hanse Rundfunk", "Alpenblick"},
          {"6dca:00c00000:0437:0001:1:0", "002b:00c00000:0441:0001:1:0",
           "0030:00c00000:0441:0001:1:0"},
          {{"Hanse Eins", 0x00000}, {"Alpenblick TV", 0x10001}, {"Heimatkanal S\xfc" "d", 0x10002}}}},
        {"CRLF line ends",
         [&] {
             // The same text with each LF turned into CR LF; no CR may remain in a key, name or
             // provider.
             std::string text = header + kEins + kAlpen + "end\n", crlf;
             for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }(),
         {ServicesFileResult::Complete,
          {"Hanse Rundfunk", "Alpenblick"},
          {"6dca:00c00000:0437:0001:1:0", "002b:00c00000:0441:0001:1:0"},
          {{"Hanse Eins", 0x00000}, {"Alpenblick TV", 0x10001}}}},
        {"end right after the header: nothing, but complete", header + "end\n",
         {ServicesFileResult::Complete, {}, {}, {}}},
        {"no end, entries read", header + kEins,
         {ServicesFileResult::Truncated,
          {"Hanse Rundfunk"},
          {"6dca:00c00000:0437:0001:1:0"},
          {{"Hanse Eins", 0}}}},
        {"no end, only radio", header + kRadio, {ServicesFileResult::Broken, {}, {}, {}}},
        {"no services line", kEins + "end\n", {ServicesFileResult::Broken, {}, {}, {}}},
        {"services line must stand alone", "services format\n" + kEins + "end\n",
         {ServicesFileResult::Broken, {}, {}, {}}},
        {"entry without p: skipped, entry cut short dropped",
         header + "6dcb:00c00000:0437:0001:1:0\nHanse Zwei\nc:00006e\n" + kAlpen +
             "0030:00c00000:0441:0001:1:0\nHalb\n",
         {ServicesFileResult::Truncated,
          {"Alpenblick"},
          {"002b:00c00000:0441:0001:1:0"},
          {{"Alpenblick TV", 0}}}},
        {"provider is all after the first p:, last line without LF",
         header + "6dca:00c00000:0437:0001:1:0\nEins\r\nc:00,p:Nord p:Sued\nend",
         {ServicesFileResult::Complete,
          {"Nord p:Sued"},
          {"6dca:00c00000:0437:0001:1:0"},
          {{"Eins", 0}}}},
        {"a 300-character name does not shift later entries",
         header + Entry("6dca:00c00000:0437:0001:1:0", std::string(300, 'N'), "P") + kAlpen +
             "end\n",
         {ServicesFileResult::Complete,
          {"P", "Alpenblick"},
          {"6dca:00c00000:0437:0001:1:0", "002b:00c00000:0441:0001:1:0"},
          {{std::string(63, 'N'), 0}, {"Alpenblick TV", 0x10001}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChannelLists lists;
        EXPECT_EQ(ParseServicesFile(c.text, lists), c.expected.result);
        // After Broken only the result is compared, not what the lists contain.
        if (c.expected.result == ServicesFileResult::Broken) continue;
        std::vector<std::string> providers;
        for (size_t i = 0; i < lists.providers.size(); ++i) {
            providers.push_back(lists.providers[i].text);
            // A provider's number is its index in order of first appearance, the same value that
            // the channels carry in their upper half.
            EXPECT_EQ(lists.providers[i].number, i);
        }
        EXPECT_EQ(providers, c.expected.providers);
        EXPECT_EQ(lists.serviceKeys, c.expected.keys);
        std::vector<std::pair<std::string, uint32_t>> channels;
        for (const ListEntry& e : lists.channels) channels.emplace_back(e.text, e.number);
        EXPECT_EQ(channels, c.expected.channels);
    }
}

TEST(TextLinesTest, OnlyRealLineEndsAreStripped)
{
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(SplitLines("a\nb\r\nc"), (Lines{"a", "b", "c"}));
    // Only the one CR directly before the LF belongs to the line end, so the other stays in the
    // text. The last LF closes the empty line and does not open a further one.
    EXPECT_EQ(SplitLines("a\r\r\n\n"), (Lines{"a\r", ""}));
    EXPECT_EQ(SplitLines(""), Lines{});
    // The length is given because a plain literal would end at the zero byte; SplitLines must
    // carry on past it.
    EXPECT_EQ(SplitLines(std::string_view("x\0y\n", 4)), (Lines{std::string_view("x\0y", 3)}));
}

}  // namespace
}  // namespace satlyx::viewer
