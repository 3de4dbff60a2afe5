/*
 * Checks how receiver files get from an HTTP reply into the cache folder and from there into the
 * dialog's lists. CompleteReplyBody decides whether a reply may be used, DownloadServices and
 * DownloadBouquets store what was accepted, and LoadChannelDialogLists reads cached files or
 * downloads them, parses them and reports messages. FakeReceiver takes the place of the network
 * and notes the paths asked for, MemoryCacheFolder that of the disk, so both ends can be
 * inspected. Whatever carries over from one opening to the next lies in that cache object.
 */
#include "viewer/channels/list_downloads.h"

#include <gtest/gtest.h>

#include <map>

#include "memory_cache_folder.h"
#include "viewer/channels/channel_list_loading.h"

namespace satlyx::viewer {
namespace {

using testing::MemoryCacheFolder;

// The length is counted from the body, so a reply built here is complete until a test cuts it or
// adds to it.
std::string Reply(const std::string& body, const std::string& status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Both entries have type 1 and count as TV channels. A test below relies on the text ending in the
// four bytes of the end line.
const std::string kServices =
    "services\n"
    "6dca:00c00000:0437:0001:1:0\nHanse Eins\np:Hanse\n"
    "002b:00c00000:0441:0001:1:0\nAlpenblick TV\np:Alpen\n"
    "end\n";
// One usable name, one path that climbs out of the folder, one that would land on the cached
// services file, and one usable name for which the receiver has no file.
const std::string kIndex =
    "#NAME User - bouquets (TV)\r\n"
    "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/userbouquet.a.tv\r\n"
    "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/../../etc/passwd\r\n"
    "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/services\r\n"
    "#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/userbouquet.gone.tv\r\n";
// 2b:441:1:c00000 leads to the key 002b:00c00000:0441:0001, which is Alpenblick TV in kServices.
const std::string kBouquet = "#NAME Favoriten\r\n#SERVICE: 1:0:1:2b:441:1:c00000:0:0:0:\r\n";

// A receiver answering from a table and noting every path asked for.
struct FakeReceiver {
    // Maps full paths to whole replies, head included. A path that is absent means silence, which
    // is not the same as an entry holding a 404.
    std::map<std::string, std::string> replies;
    std::vector<std::string> asked;

    FetchReceiverFile Fetch()
    {
        // The function captures this, so the receiver must outlive it; replies changed after it
        // was handed out still take effect.
        return [this](std::string_view path) -> std::optional<std::string> {
            // Noted before the lookup, so requests that get no reply are seen too.
            asked.emplace_back(path);
            auto it = replies.find(std::string(path));
            if (it == replies.end()) return std::nullopt;
            return it->second;
        };
    }
};

FakeReceiver GoodReceiver()
{
    FakeReceiver receiver;
    receiver.replies["/config/mirado/services"] = Reply(kServices);
    receiver.replies["/config/mirado/userbouquets.tv.epl"] = Reply(kIndex);
    receiver.replies["/config/mirado/userbouquet.a.tv"] = Reply(kBouquet);
    receiver.replies["/config/mirado/userbouquet.gone.tv"] = Reply("file not found\n", "404 Not Found");
    return receiver;
}

TEST(ListDownloadsTest, OnlyCompleteOkRepliesCount)
{
    // 13 bytes, the length written out in the rows below and, as the hex digit d, in the chunked
    // one.
    const std::string body = "services\nend\n";
    struct Case {
        const char* label;
        std::string reply;
        bool complete;
    };
    // Only status 200 with a finished head counts, and an announced length must fit in both
    // directions: cutting 3 bytes leaves 10 of 13, and one extra byte is just as wrong. Without a
    // length the body is taken as it stands. Chunked coding is turned down, as its size lines
    // would otherwise end up in the file.
    const Case cases[] = {
        {"200 with its length", Reply(body), true},
        {"200 without a length", "HTTP/1.1 200 OK\r\n\r\n" + body, true},
        {"HTTP/1.0 200", "HTTP/1.0 200 OK\r\nContent-Length: 13\r\n\r\n" + body, true},
        {"header name in any case", "HTTP/1.1 200 OK\r\ncontent-LENGTH:  13 \r\n\r\n" + body, true},
        {"cut short", Reply(body).substr(0, Reply(body).size() - 3), false},
        {"longer than announced", Reply(body) + "x", false},
        {"unreadable length", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n" + body, false},
        {"404", Reply(body, "404 Not Found"), false},
        {"2000 is not 200", Reply(body, "2000 OK"), false},
        {"500", Reply(body, "500 Internal Server Error"), false},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nd\r\n" + body + "\r\n0\r\n\r\n",
         false},
        {"identity coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n" + body, true},
        {"no head end", "HTTP/1.1 200 OK\r\n" + body, false},
        {"not HTTP", body, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CompleteReplyBody(c.reply).has_value(), c.complete);
    }
    EXPECT_EQ(CompleteReplyBody(Reply(body)), body);
}

TEST(ListDownloadsTest, ErrorRepliesAreNeverCached)
{
    // The page has 42 bytes against the 40 announced, yet Unauthorized is expected and not
    // Unusable: the status is what decides here.
    const std::string unauthorized =
        "HTTP/1.1 401 Unauthorized\r\nContent-Length: 40\r\n\r\n"
        "<html><body>401 Unauthorized</body></html>";
    struct Case {
        const char* label;
        std::optional<std::string> reply;
        DownloadResult expected;
    };
    // The cut reply keeps 90 bytes, 66 of them head, so 24 of the 110 body bytes remain.
    // Unauthorized has a result of its own because the loader answers it with message 11, while
    // silence gives no message.
    const Case cases[] = {
        {"no reply", std::nullopt, DownloadResult::NoReply},
        {"wrong credentials", unauthorized, DownloadResult::Unauthorized},
        {"not found", Reply("file not found\n", "404 Not Found"), DownloadResult::Unusable},
        {"cut short", Reply(kServices).substr(0, 90), DownloadResult::Unusable},
        {"no head end", std::string("HTTP/1.1 200 OK\r\n"), DownloadResult::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryCacheFolder cache;
        // Answers any path alike, so the bouquet index fails in the same way as the services file.
        auto fetch = [&](std::string_view) { return c.reply; };
        EXPECT_EQ(DownloadServices(fetch, cache), c.expected);
        EXPECT_EQ(DownloadBouquets(fetch, cache), c.expected);
        EXPECT_TRUE(cache.files.empty());
    }
}

TEST(ListDownloadsTest, FilesAreCachedFromTheirBodyOrFirstName)
{
    FakeReceiver receiver = GoodReceiver();
    // A bouquet is stored from its first #NAME on, so the text put in front here must be missing
    // from the cached copy.
    receiver.replies["/config/mirado/userbouquet.a.tv"] = Reply("junk before\r\n" + kBouquet);
    MemoryCacheFolder cache;
    EXPECT_EQ(DownloadServices(receiver.Fetch(), cache), DownloadResult::Ok);
    // Ok in spite of the 404 for userbouquet.gone.tv: one missing bouquet does not spoil the
    // others.
    EXPECT_EQ(DownloadBouquets(receiver.Fetch(), cache), DownloadResult::Ok);
    EXPECT_EQ(cache.files["services"], kServices);
    // The index is stored unchanged, hostile names included, so reading it from the cache calls
    // for the same check of names as after a download.
    EXPECT_EQ(cache.files["userbouquets.tv.epl"], kIndex);
    EXPECT_EQ(cache.files["userbouquet.a.tv"], kBouquet);
    // Hostile names are neither asked for nor written; the 404 bouquet is skipped.
    EXPECT_EQ(receiver.asked, (std::vector<std::string>{
                                  "/config/mirado/services", "/config/mirado/userbouquets.tv.epl",
                                  "/config/mirado/userbouquet.a.tv",
                                  "/config/mirado/userbouquet.gone.tv"}));
    EXPECT_EQ(cache.files.size(), 3u);
}

TEST(ChannelListLoadingTest, FirstOpeningDownloadsAndTheSecondReadsTheCache)
{
    FakeReceiver receiver = GoodReceiver();
    MemoryCacheFolder cache;
    ChannelListsLoad first = LoadChannelDialogLists(receiver.Fetch(), cache);
    EXPECT_TRUE(first.usable);
    EXPECT_TRUE(first.messages.empty());
    EXPECT_EQ(first.lists.channels.size(), 2u);
    EXPECT_EQ(first.lists.bouquetCount, 1);
    EXPECT_EQ(first.lists.bouquetChannels.size(), 1u);

    receiver.asked.clear();
    ChannelListsLoad second = LoadChannelDialogLists(receiver.Fetch(), cache);
    // The cached index still lists userbouquet.gone.tv, which was never stored. It is not asked
    // for again: once the index is cached, missing bouquets are passed over.
    EXPECT_TRUE(receiver.asked.empty());
    EXPECT_EQ(second.lists.bouquetCount, 1);
}

TEST(ChannelListLoadingTest, FailuresGiveTheirMessagesAndBrokenCachesGo)
{
    struct Case {
        const char* label;
        std::optional<std::string> servicesReply;
        std::vector<int> messages;
        bool usable;
        bool servicesCached;
    };
    // The last row drops the end line before Reply counts the length, so the transfer is complete
    // and only the file is short: its entries are used, with message 201. The garbage arrives
    // complete as well, but without a services line it gives 200 and leaves no cached copy, so a
    // later opening can download afresh.
    const Case cases[] = {
        {"no reply", std::nullopt, {}, false, false},
        {"wrong credentials", "HTTP/1.1 401 Unauthorized\r\n\r\n", {11}, false, false},
        {"no services line", Reply("garbage\n"), {200}, false, false},
        {"no end but entries", Reply(kServices.substr(0, kServices.size() - 4)), {201}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeReceiver receiver = GoodReceiver();
        if (c.servicesReply)
            receiver.replies["/config/mirado/services"] = *c.servicesReply;
        else
            receiver.replies.erase("/config/mirado/services");
        MemoryCacheFolder cache;
        ChannelListsLoad load = LoadChannelDialogLists(receiver.Fetch(), cache);
        std::vector<int> ids;
        for (const ListMessage& m : load.messages) ids.push_back(m.id);
        EXPECT_EQ(ids, c.messages);
        EXPECT_EQ(load.usable, c.usable);
        EXPECT_EQ(cache.Exists("services"), c.servicesCached);
        // Without usable services there are no names for the bouquet entries, so no index may be
        // left in the cache either.
        EXPECT_EQ(cache.Exists("userbouquets.tv.epl"), c.usable);
    }
}

TEST(ChannelListLoadingTest, ABouquetFileWithoutNameGoesWithTheIndex)
{
    FakeReceiver receiver = GoodReceiver();
    MemoryCacheFolder cache;
    cache.files["services"] = kServices;
    cache.files["userbouquets.tv.epl"] = kIndex;
    // Without a #NAME line this cached bouquet is unusable, while the services and the index
    // beside it are fine.
    cache.files["userbouquet.a.tv"] = "#SERVICE: 1:0:1:2b:441:1:c00000:0:0:0:\r\n";
    ChannelListsLoad load = LoadChannelDialogLists(receiver.Fetch(), cache);
    EXPECT_TRUE(load.usable);
    EXPECT_EQ(load.lists.bouquetCount, 0);
    EXPECT_TRUE(receiver.asked.empty());
    EXPECT_FALSE(cache.Exists("userbouquet.a.tv"));
    // Removing the bouquet alone would not be enough. An opening that finds the index in the cache
    // does not fetch missing bouquets, so this one would stay lost.
    EXPECT_FALSE(cache.Exists("userbouquets.tv.epl"));

    // The next opening fetches both again.
    load = LoadChannelDialogLists(receiver.Fetch(), cache);
    EXPECT_EQ(load.lists.bouquetCount, 1);
}

}  // namespace
}  // namespace satlyx::viewer
