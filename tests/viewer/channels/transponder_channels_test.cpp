/*
 * Checks the way from a receiver's transponder listing to a channel switch. BuildTransponderLists
 * joins the listing with the services file into parallel lists of keys and PIDs plus a sorted list
 * of names, PlanTransponderSwitch turns a position among the names into a reference and PIDs, and
 * LoadTransponderLists does the fetching around them. The channel history has to know the active
 * position before a switch is planned. The loading tests use a cache folder in memory to see which
 * files are left behind.
 */
#include "viewer/channels/transponder_channels.h"

#include <gtest/gtest.h>

#include "memory_cache_folder.h"
#include "viewer/channels/services_file.h"

namespace satlyx::viewer {
namespace {

using testing::MemoryCacheFolder;

// Hanse Welle has 2 in the fifth field of its key where the others have 1. Its line in
// kTransponder has the same third field as the television services, so it can be told as radio by
// this file alone.
const std::string kServices =
    "mirado services format version 4\nservices\n"
    "6dca:00c00000:0437:0001:1:0\nHanse Eins\nc:000065,p:Hanse Rundfunk\n"
    "6dcb:00c00000:0437:0001:1:0\nHanse Zwei\np:Hanse Rundfunk\n"
    "6dd0:00c00000:0437:0001:2:0\nHanse Welle\np:Hanse Rundfunk\n"
    "6dcc:00c00000:0437:0001:1:0\nHanse Info\np:Hanse Rundfunk\n"
    "end\n";

// The order differs both from the services file and from the alphabet, so a list that takes its
// order from the wrong place fails. Service 9999 has no entry in kServices.
const std::string kTransponder =
    "1:0:1:6dca:437:1:c00000:0:0:0:c;000065;010066:Hanse Eins\n"
    "1:0:1:6dd0:437:1:c00000:0:0:0:c;010096:Hanse Welle\n"
    "1:0:1:6dcb:437:1:c00000:0:0:0:c;00006e;040078:Hanse Zwei\n"
    "1:0:1:9999:437:1:c00000:0:0:0:c;000001;010002:Unbekannt\n"
    "1:0:1:6dcc:437:1:c00000:0:0:0:c;030082:Hanse Info\n";

// EXPECT_EQ is needed here: a fatal ASSERT returns without a value and does not compile in a
// function that returns one. After a failed parse the lists are still handed back.
ChannelLists Services()
{
    ChannelLists lists;
    EXPECT_EQ(ParseServicesFile(kServices, lists), ServicesFileResult::Complete);
    return lists;
}

TEST(TransponderChannelsTest, CachedPidsTable)
{
    struct Case {
        const char* field;
        CachedPids pids;
    };
    // In 000065 the first two digits tell the kind and the last four are the PID in hexadecimal:
    // 00 is video, 01 audio, 04 audio as a fallback. Zero means that no usable PID was found.
    const Case cases[] = {
        {"c;000065;010066", {0x65, 0x66}},
        {"c;00006e;040078", {0x6e, 0x78}},         // ";04" when there is no ";01"
        {"c;040078;010066", {0, 0x66}},            // ";01" comes first, no video
        {"c;002000;010000", {0, 0}},               // outside 1..0x1FFF
        {"c;00zz;01", {0, 0}},
        {"", {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadCachedPids(c.field), c.pids) << c.field;
}

TEST(TransponderChannelsTest, ListsStayParallelAndTheCurrentServiceIsSelected)
{
    TransponderLists lists =
        BuildTransponderLists(kTransponder, Services(), "1:0:1:6dcb:437:1:c00000:0:0:0:");
    // The radio service and the service missing from the services file add nothing.
    EXPECT_EQ(lists.keys, (std::vector<std::string>{"6dca:00c00000:0437:0001:1:0",
                                                    "6dcb:00c00000:0437:0001:1:0",
                                                    "6dcc:00c00000:0437:0001:1:0"}));
    // Hanse Info has just a 03 field, which gives neither PID. The zeros hold its place, so index
    // 2 means the same service in keys, videoPids and audioPids.
    EXPECT_EQ(lists.videoPids, (std::vector<uint32_t>{0x65, 0x6e, 0}));
    EXPECT_EQ(lists.audioPids, (std::vector<uint32_t>{0x66, 0x78, 0}));
    ASSERT_EQ(lists.names.size(), 3u);
    EXPECT_EQ(lists.names[0].text, "Hanse Eins");
    // Names are sorted by text while keys and PIDs keep the order of the listing, and number leads
    // from one to the other: Hanse Info is the second name, but its number 2 points to keys[2].
    EXPECT_EQ(lists.names[0].number, 0u);
    EXPECT_EQ(lists.names[1].text, "Hanse Info");
    EXPECT_EQ(lists.names[1].number, 2u);
    EXPECT_EQ(lists.names[2].text, "Hanse Zwei");
    EXPECT_EQ(lists.names[2].number, 1u);
    // This is a position among the sorted names, not an index into keys: 6dcb is keys[1], yet
    // Hanse Zwei is shown third.
    EXPECT_EQ(lists.selected, 2);
    EXPECT_EQ(PidText(0x6e), "006E");

    // A current service not on the list selects the first entry.
    EXPECT_EQ(BuildTransponderLists(kTransponder, Services(), "?:?:?:?:?:?:?:?:?:?:").selected, 0);
}

TEST(TransponderChannelsTest, SwitchPlans)
{
    TransponderLists lists =
        BuildTransponderLists(kTransponder, Services(), "1:0:1:6dcb:437:1:c00000:0:0:0:");
    ChannelHistory history;
    // The plan compares the wanted position with the one recorded here; this is what makes
    // position 2 the active one below.
    history.RecordCurrent(ChannelMode::WholeList, lists.selected);

    EXPECT_EQ(PlanTransponderSwitch(lists, 2, history).check, TransponderSwitchCheck::AlreadyActive);
    // Position 1 is Hanse Info, whose number 2 leads to two zero PIDs. Used directly as an index,
    // 1 would find 0x6e and 0x78 and plan a switch to Hanse Zwei's streams.
    EXPECT_EQ(PlanTransponderSwitch(lists, 1, history).check, TransponderSwitchCheck::PidsUnknown);
    EXPECT_EQ(PlanTransponderSwitch(lists, 3, history).check, TransponderSwitchCheck::NoSelection);
    EXPECT_EQ(PlanTransponderSwitch(lists, -1, history).check, TransponderSwitchCheck::NoSelection);

    TransponderSwitchPlan plan = PlanTransponderSwitch(lists, 0, history);
    ASSERT_EQ(plan.check, TransponderSwitchCheck::Ok);
    EXPECT_EQ(plan.videoPid, 0x65u);
    EXPECT_EQ(plan.audioPid, 0x66u);
    EXPECT_EQ(plan.reference, "1:0:1:6dca:437:1:c00000:0:0:0:");
    EXPECT_EQ(plan.name, "Hanse Eins");
    EXPECT_EQ(plan.serviceText, " Hanse Eins @ ???x??? (?:?)");
    EXPECT_EQ(plan.videoText, " VideoPid: 0x0065");
    EXPECT_EQ(plan.audioText, " AudioPid: 0x0066");

    // The fields change places and lose their leading zeros: 002b becomes 2b in fourth place,
    // 00c00000 becomes c00000 in seventh. One character that is not hexadecimal refuses the whole
    // key.
    EXPECT_EQ(ReferenceFromServiceKey("002b:00c00000:0441:0001:1:0"), "1:0:1:2b:441:1:c00000:0:0:0:");
    EXPECT_EQ(ReferenceFromServiceKey("00&b:00c00000:0441:0001:1:0"), std::nullopt);
}

TEST(TransponderChannelsTest, LoadingMessagesAndTheTemporaryFile)
{
    const std::string ok = "HTTP/1.1 200 OK\r\n\r\n" + kTransponder;
    struct Case {
        const char* label;
        std::optional<std::string> reply;
        bool usable;
        std::vector<int> messages;
    };
    // Standby comes with status 200, so the body has to be looked at too. The 500 reply carries
    // the same good list as the first case, and its status alone makes it unusable.
    const Case cases[] = {
        {"a list", ok, true, {}},
        {"no reply", std::nullopt, false, {}},
        {"wrong credentials", std::string("HTTP/1.1 401 Unauthorized\r\n\r\n"), false, {11}},
        {"standby", std::string("HTTP/1.1 200 OK\r\n\r\nno DVB service is running\n"), false, {24}},
        {"an error page", std::string("HTTP/1.1 500 Error\r\n\r\n") + kTransponder, false, {}},
        {"no header end", std::string("HTTP/1.1 200 OK\r\n"), false, {}},
    };
    for (const Case& c : cases) {
        MemoryCacheFolder cache;
        // With the services file already in the cache, a usable result does not depend on noFiles,
        // which delivers nothing.
        cache.files["services"] = kServices;
        FetchReceiverFile noFiles = [](std::string_view) { return std::nullopt; };
        TransponderLoad load = LoadTransponderLists(
            noFiles, [&] { return c.reply; }, cache, "1:0:1:6dca:437:1:c00000:0:0:0:");
        EXPECT_EQ(load.usable, c.usable) << c.label;
        std::vector<int> ids;
        for (const ListMessage& m : load.messages) ids.push_back(m.id);
        EXPECT_EQ(ids, c.messages) << c.label;
        // The temporary file has to be gone after success and failure alike, while the cached
        // services file must survive.
        EXPECT_FALSE(cache.Exists(kTransponderCacheName)) << c.label;
        EXPECT_TRUE(cache.Exists("services")) << c.label;
    }

    // The services list is fetched first when the cache lacks it; its 401 stops the loading.
    MemoryCacheFolder cache;
    // Shows that the transponder request is not reached once the services fetch has failed, so the
    // user gets one message about the credentials and not two.
    bool asked = false;
    TransponderLoad load = LoadTransponderLists(
        [](std::string_view) { return std::string("HTTP/1.1 401 Unauthorized\r\n\r\n"); },
        [&] {
            asked = true;
            return std::optional<std::string>(ok);
        },
        cache, "");
    EXPECT_FALSE(load.usable);
    EXPECT_FALSE(asked);
    ASSERT_EQ(load.messages.size(), 1u);
    EXPECT_EQ(load.messages[0].id, 11);

    // A temporary file that cannot be written is no list either.
    MemoryCacheFolder full;
    full.files["services"] = kServices;
    // The services file was put straight into the map, so this failure hits what the loader writes
    // itself.
    full.failWrites = true;
    EXPECT_FALSE(LoadTransponderLists(
                     [](std::string_view) { return std::nullopt; },
                     [&] { return std::optional<std::string>(ok); }, full, "")
                     .usable);
}

}  // namespace
}  // namespace satlyx::viewer
