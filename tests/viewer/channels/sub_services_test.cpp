/*
 * Checks how a receiver's EIT text becomes a numbered list of sub-services, and how a menu built
 * from that list decides which command may switch. Descriptor writes one linkage block,
 * ParseSubServices turns the blocks into entries with the help of the current service's reference,
 * and SubServiceMenu takes those entries along with the receiver's reply about the running
 * service. The command number given by the parser is the key for Checked, PlanCommand and Accept,
 * so both tests follow it closely.
 */
#include "viewer/channels/sub_services.h"

#include <gtest/gtest.h>

namespace satlyx::viewer {
namespace {

constexpr std::string_view kReference = "1:0:1:2c:441:1:c00000:0:0:0:";

// The service id and the name are hexadecimal text and go in unchecked, so a case can pass an id
// that is too large or a name with a broken pair.
std::string Descriptor(const std::string& sid, const std::string& nameHex,
                       const std::string& tsid = "441")
{
    return "<LinkageDescriptor>\n<transport_stream_id>" + tsid +
           "</transport_stream_id>\n<original_network_id>1</original_network_id>\n<service_id>" +
           sid + "</service_id>\n<linkage_type>b0</linkage_type>\n<private>" + nameHex +
           "</private>\n</LinkageDescriptor>\n";
}

std::vector<std::pair<int, std::string>> CommandsAndNames(const std::vector<SubServiceEntry>& entries)
{
    std::vector<std::pair<int, std::string>> out;
    for (const auto& e : entries) out.emplace_back(e.command, e.name);
    return out;
}

TEST(SubServicesTest, EitTable)
{
    std::string twentyOne;
    // The ids run from 100 to 120 without a repeat, so a missing entry can be put down to the
    // command range and not to a duplicate.
    for (int i = 0; i < 21; ++i) twentyOne += Descriptor(std::to_string(100 + i), "4b");
    struct Case {
        const char* label;
        std::string eit;
        std::vector<std::pair<int, std::string>> entries;
    };
    // Numbers count descriptors, not entries: 2c, 2c and 2e stand for 60001, 60002 and 60003, and
    // dropping the second leaves a gap instead of moving 2e down.
    const Case cases[] = {
        {"names from hex pairs, references numbered by descriptor",
         Descriptor("2c", "48 61 75 70 74") + Descriptor("2d", "42 6f 78 65 6e"),
         {{60001, "Haupt"}, {60002, "Boxen"}}},
        {"a duplicate service uses up its number",
         Descriptor("2c", "41") + Descriptor("2c", "42") + Descriptor("2e", "43"),
         {{60001, "A"}, {60003, "C"}}},
        {"a descriptor without its service id takes nothing from the next one",
         "<LinkageDescriptor><transport_stream_id>441</transport_stream_id><original_network_id>1"
         "</original_network_id><private>41</private>" +
             Descriptor("2e", "42"),
         {{60002, "B"}}},
        {"an identifier beyond 16 bits skips the descriptor",
         Descriptor("12345", "41") + Descriptor("2e", "42"), {{60002, "B"}}},
        {"a character-table byte is dropped, a name ends at a broken pair",
         Descriptor("2c", "05 4b 61 6dzz 65"), {{60001, "Kam"}}},
        {"no descriptor", "<EIT></EIT>", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandsAndNames(ParseSubServices(c.eit, kReference)), c.entries) << c.label;
    }
    // Twenty-one descriptors: the command range holds twenty.
    auto many = ParseSubServices(twentyOne, kReference);
    ASSERT_EQ(many.size(), 20u);
    EXPECT_EQ(many.back().command, 60020);

    auto entries = ParseSubServices(Descriptor("2d", "41"), kReference);
    ASSERT_EQ(entries.size(), 1u);
    // The 2d comes from the descriptor and c00000 from kReference, since a descriptor holds no
    // namespace; the third field becomes 7 where the current service has 1.
    EXPECT_EQ(entries[0].reference, "1:0:7:2d:441:1:c00000:0:0:0:");
    // A namespace that is no hexadecimal text can build no reference for a request line.
    EXPECT_TRUE(ParseSubServices(Descriptor("2d", "41"), "1:0:1:2c:441:1:c0 00&x:0:0:0:").empty());
    EXPECT_TRUE(ParseSubServices(Descriptor("2d", "41"), "?:?:?:?:?:?:?:?:?:?:").empty());
}

TEST(SubServicesTest, MenuChecksTheCurrentServiceAndPlansCommands)
{
    SubServiceMenu menu;
    auto entries = ParseSubServices(Descriptor("2c", "41") + Descriptor("2d", "42"), kReference);
    // The receiver reports the sub-service with its own first fields; they are not compared.
    menu.ShowEntries(entries, std::string("HTTP/1.1 200 OK\r\n\r\n1:0:1:2d:441:1:c00000:0:0:0:\n"));
    EXPECT_EQ(menu.Kind(), SubServiceMenuKind::Entries);
    EXPECT_EQ(menu.Checked(), 60002);
    // The checked entry is already running and 60003 belongs to no entry; both give nullopt, so
    // the result alone does not tell the two apart.
    EXPECT_EQ(menu.PlanCommand(60002), std::nullopt);
    EXPECT_EQ(menu.PlanCommand(60003), std::nullopt);
    EXPECT_EQ(menu.PlanCommand(60001), "1:0:7:2c:441:1:c00000:0:0:0:");
    menu.Accept(60001);
    EXPECT_EQ(menu.PlanCommand(60001), std::nullopt);

    menu.ShowEntries({}, std::nullopt);
    EXPECT_EQ(menu.Kind(), SubServiceMenuKind::None);
    // An empty list must also take away the old commands, or 60001 would still lead to a service
    // that the menu no longer shows.
    EXPECT_EQ(menu.PlanCommand(60001), std::nullopt);
    menu.ShowUnavailable();
    EXPECT_EQ(menu.Kind(), SubServiceMenuKind::Unavailable);
}

}  // namespace
}  // namespace satlyx::viewer
