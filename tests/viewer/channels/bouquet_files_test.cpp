/*
 * Tests how bouquets get from the receiver's files into ChannelLists. BouquetFileNames picks the
 * file names out of the index and keeps only those that IsPlainBouquetFileName accepts as local
 * files. ParseBouquetFile then looks up each entry among the services, so ParseServicesFile must
 * have filled the same lists first. Each further bouquet is appended to those lists, which is why
 * the tests reuse one object across calls.
 */
#include "viewer/channels/bouquet_files.h"

#include <gtest/gtest.h>

#include "viewer/channels/services_file.h"

namespace satlyx::viewer {
namespace {

TEST(BouquetFilesTest, OnlyPlainNamesBecomeLocalFiles)
{
    // Reserved names match in either case, and a device name is refused even with an extension, as
    // in "nul.tv". Only the whole part before the dot counts, so "com10" and "console.tv" pass.
    const std::pair<const char*, bool> cases[] = {
        {"userbouquet.favoriten.tv", true},
        {"userbouquet_2-neu.tv", true},
        {"a", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../services", false},
        {"sub/dir.tv", false},
        {"sub\\dir.tv", false},
        {"c:evil.tv", false},
        {"name with space.tv", false},
        {"tab\tname", false},
        {"umlaut\xfc.tv", false},
        {"trailing.", false},  // Windows drops the dot: "services." would be "services"
        {"services", false},
        {"SERVICES", false},
        {"userbouquets.tv.epl", false},
        {"timer.epl", false},
        {"vistrel.dll", false},
        {"Vistrel.chm", false},
        {"vistrel.exe", false},
        {"CON", false},
        {"nul.tv", false},
        {"com1", false},
        {"LPT9.txt", false},
        {"com10", true},
        {"console.tv", true},
    };
    for (const auto& [name, plain] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsPlainBouquetFileName(name), plain);
    }
}

TEST(BouquetFilesTest, IndexNamesTheFilesAfterTheConfigFolder)
{
    // Only #SERVICE lines whose path continues after /config/mirado/ with a plain name count. That
    // drops the step up to "services", the subfolder, the #DESCRIPTION line and the /var path. The
    // last line has no line end and must still be read.
    const std::string index =
        "#NAME User - bouquets (TV)\r\n"
        "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/userbouquet.a.tv\r\n"
        "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/../services\r\n"
        "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/sub/x.tv\r\n"
        "#DESCRIPTION /config/mirado/userbouquet.c.tv\r\n"
        "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/var/userbouquet.d.tv\r\n"
        "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/userbouquet.b.tv";
    EXPECT_EQ(BouquetFileNames(index),
              (std::vector<std::string>{"userbouquet.a.tv", "userbouquet.b.tv"}));
}

ChannelLists ServicesLists()
{
    ChannelLists lists;
    // Each service takes three lines: key, name and provider. The fifth field of the key separates
    // the TV services (1) from the radio service (2).
    const std::string services =
        "services\n"
        "6dca:00c00000:0437:0001:1:0\nHanse Eins\np:Hanse\n"
        "6dcb:00c00000:0437:0001:1:0\nHanse Zwei\np:Hanse\n"
        "6dd0:00c00000:0437:0001:2:0\nHanse Welle\np:Hanse\n"
        "002b:00c00000:0441:0001:1:0\nAlpenblick TV\np:Alpen\n"
        "end\n";
    EXPECT_EQ(ParseServicesFile(services, lists), ServicesFileResult::Complete);
    return lists;
}

TEST(BouquetFilesTest, EntriesFoundAmongTheServicesGetClosedUpPositions)
{
    ChannelLists lists = ServicesLists();
    // Entries that are skipped use up no position, so Hanse Eins gets position 1 straight after
    // Alpenblick TV. If 16dca were cut to 16 bits it would become 6dca and list Hanse Eins twice.
    const std::string first =
        "#NAME Favoriten\r\n"
        "#SERVICE: 1:0:1:2b:441:1:c00000:0:0:0:\r\n"
        "#SERVICE: 1:64:1:0:0:0:0:0:0:0:\r\n"        // marker
        "#DESCRIPTION: ---\r\n"
        "#SERVICE: 1:0:2:6dd0:437:1:c00000:0:0:0:\r\n"  // radio: not among the TV services
        "#SERVICE: 1:0:1:ffff:437:1:c00000:0:0:0:\r\n"  // unknown
        "#SERVICE: 1:0:1:6DCA:437:1:C00000:0:0:0:\r\n"
        "#SERVICE: 1:0:1:16dca:437:1:c00000:0:0:0:\r\n";  // does not fit its slot
    // This file has bare line feeds and no final line end, unlike the first one, and must parse
    // just the same.
    const std::string second = "#NAME Regional\n#SERVICE: 1:0:1:6dcb:437:1:c00000:0:0:0:";
    ASSERT_TRUE(ParseBouquetFile(first, lists));
    ASSERT_TRUE(ParseBouquetFile(second, lists));
    // A file without a #NAME line is refused and, as the next check shows, adds no bouquet.
    EXPECT_FALSE(ParseBouquetFile("#SERVICE: 1:0:1:6dcb:437:1:c00000:0:0:0:\r\n", lists));
    EXPECT_FALSE(ParseBouquetFile("", lists));

    EXPECT_EQ(lists.bouquets, (std::vector<std::string>{"Favoriten", "Regional"}));
    std::vector<std::pair<std::string, uint32_t>> channels, keys;
    for (const ListEntry& e : lists.bouquetChannels) channels.emplace_back(e.text, e.number);
    for (const ListEntry& e : lists.bouquetKeys) keys.emplace_back(e.text, e.number);
    // The number holds the bouquet index in the upper 16 bits and the position in the lower ones:
    // 0x10000 is bouquet 1, position 0.
    EXPECT_EQ(channels, (std::vector<std::pair<std::string, uint32_t>>{
                            {"Alpenblick TV", 0x00000}, {"Hanse Eins", 0x00001},
                            {"Hanse Zwei", 0x10000}}));
    // Keys take the form used in the services file: 2b:441:1:c00000 is padded with zeros and its
    // last field moves to second place, giving 002b:00c00000:0441:0001. Upper-case digits, as in
    // 6DCA, end up in lower case.
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, uint32_t>>{
                        {"002b:00c00000:0441:0001:1:0", 0x00000},
                        {"6dca:00c00000:0437:0001:1:0", 0x00001},
                        {"6dcb:00c00000:0437:0001:1:0", 0x10000}}));
}

TEST(BouquetFilesTest, NamesInUtf8AreConvertedOthersKept)
{
    // Conversion applies to the whole name or not at all: the third name holds a valid pair, c3
    // bc, but its lone c3 at the end keeps every byte unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"Lieblingss\xc3\xa4nder", "Lieblingss\xe4nder"},  // UTF-8: converted
        {"Sch\xf6ne Sender", "Sch\xf6ne Sender"},           // not UTF-8: kept as it is
        {"Gr\xc3\xbc\xc3", "Gr\xc3\xbc\xc3"},              // cut UTF-8 is not UTF-8
        {"Nachrichten\\nregional", "Nachrichten\\nregional"},  // ASCII: kept
    };
    ChannelLists lists;
    for (const auto& [name, shown] : cases) {
        // A #NAME line alone makes a valid bouquet. The lists keep growing over the loop, so the
        // newest name is the last one.
        ASSERT_TRUE(ParseBouquetFile("#NAME " + name + "\r\n", lists)) << name;
        EXPECT_EQ(lists.bouquets.back(), shown) << name;
    }
}

}  // namespace
}  // namespace satlyx::viewer
