#include <gtest/gtest.h>

#include <map>

#include "common/bytes/byte_order.h"
#include "tools/mirado-sim/faults.h"
#include "tools/mirado-sim/http_request.h"
#include "tools/mirado-sim/udp_datagrams.h"

namespace satlyx::sim {
namespace {

TEST(HttpRequestHead, ParsesTheLinesBothClientsSend)
{
    const auto viewer = ParseRequestHead(
        "PUT /config/mirado/timer.epl HTTP/1.1\r\nAuthorization: Basic cm9vdDpxdWVubGFmdA==\r\n"
        "Content-Length: 12");
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->method, "PUT");
    EXPECT_EQ(viewer->Path(), "/config/mirado/timer.epl");
    EXPECT_EQ(viewer->ContentLength(), 12u);
    EXPECT_TRUE(HasBasicCredentials(*viewer, "root", "quenlaft"));

    const auto filter = ParseRequestHead(
        "GET /control/zapto?getpids HTTP/1.0\r\nUser-Agent: JZ\r\nHost: 127.0.0.1\r\nPragma: "
        "no-cache");
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->Path(), "/control/zapto");
    EXPECT_EQ(filter->Query(), "getpids");
    EXPECT_EQ(filter->version, "HTTP/1.0");
    EXPECT_EQ(filter->Header("host"), "127.0.0.1");
    EXPECT_FALSE(filter->ContentLength());

    for (const char* bad : {"", "GET", "GET  HTTP/1.1", "GET noslash HTTP/1.1", "GET / FTP/1",
                            "GET / HTTP/1.1\r\nno colon here"})
        EXPECT_FALSE(ParseRequestHead(bad)) << bad;
}

TEST(HttpRequestHead, BasicCredentialsMustMatchExactly)
{
    struct Case {
        std::string header;
        bool accepted;
    };
    const Case cases[] = {
        {"Basic cm9vdDpxdWVubGFmdA==", true},   // root:quenlaft
        {"basic cm9vdDpxdWVubGFmdA==", true},   // scheme without case
        {"Basic cm9vdDpxdWVubGFmdDE=", false},  // root:quenlaft1
        {"Basic cm9vdDo=", false},              // root:
        {"Basic cm9vdDpxdWVubGFmdA", false},    // padding missing
        {"Basic !!!!", false},
        {"Digest cm9vdDpxdWVubGFmdA==", false},
    };
    for (const auto& c : cases) {
        HttpRequest request{"GET", "/", "HTTP/1.1", {{"Authorization", c.header}}, ""};
        EXPECT_EQ(HasBasicCredentials(request, "root", "quenlaft"), c.accepted) << c.header;
    }
    EXPECT_FALSE(
        HasBasicCredentials(HttpRequest{"GET", "/", "HTTP/1.1", {}, ""}, "root", "quenlaft"));
}

TEST(HttpReplyText, StatusLineFollowsTheRequestVersion)
{
    const HttpReply reply(401, "no");
    EXPECT_EQ(FormatReply(reply, "HTTP/1.1").rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u);
    const std::string old = FormatReply(HttpReply(200, "1\n"), "HTTP/1.0");
    EXPECT_EQ(old.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_EQ(old.substr(old.find("\r\n\r\n") + 4), "1\n");
    EXPECT_EQ(old.find("\n\n"), std::string::npos);  // the filter looks for "\n\n" first
}

TEST(FaultSettings, AcceptKnownNamesAndRejectBadValues)
{
    Faults faults;
    std::string error;
    const std::map<std::string, std::string> good = {{"delay", "1500"},
                                                     {"close", "1"},
                                                     {"not-http", "on"},
                                                     {"garbage", "1"},
                                                     {"truncate", "10"},
                                                     {"reject-auth", "1"},
                                                     {"drop-after", "5000"},
                                                     {"udp-loss", "2.5"},
                                                     {"udp-dup", "1"},
                                                     {"udp-reorder", "3"},
                                                     {"udp-seed", "42"},
                                                     {"udp-size", "8192"},
                                                     {"udp-stray-ahead", "1500"},
                                                     {"udp-counter-restart", "1"},
                                                     {"udp-stranger", "127.0.0.99"},
                                                     {"udp-stale", "20"},
                                                     {"pts-jump", "5000"},
                                                     {"telnet-no-prompt", "shell"},
                                                     {"only", "/cgi-bin/streaminfo"}};
    for (const auto& [name, value] : good)
        EXPECT_TRUE(faults.Set(name, value, error)) << name << ": " << error;
    EXPECT_EQ(faults.delayMs, 1500u);
    EXPECT_DOUBLE_EQ(faults.udpLossPercent, 2.5);
    EXPECT_EQ(faults.udpStrayAhead, 1500u);
    EXPECT_EQ(faults.udpStranger, "127.0.0.99");
    EXPECT_EQ(faults.telnetPrompt, PromptFault::Shell);
    EXPECT_TRUE(faults.WebFaultApplies("/cgi-bin/streaminfo"));
    EXPECT_FALSE(faults.WebFaultApplies("/control/zapto"));

    const std::map<std::string, std::string> bad = {{"delay", "-1"},
                                                    {"delay", "soon"},
                                                    {"udp-loss", "101"},
                                                    {"udp-size", "100"},
                                                    {"udp-stranger", "10.0.0.1"},
                                                    {"telnet-no-prompt", "maybe"},
                                                    {"nonsense", "1"}};
    for (const auto& [name, value] : bad) {
        EXPECT_FALSE(faults.Set(name, value, error)) << name << "=" << value;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    EXPECT_EQ(faults.delayMs, 1500u);  // a rejected value changes nothing
    EXPECT_TRUE(faults.Set("clear", "", error));
    EXPECT_EQ(faults.delayMs, 0u);
    EXPECT_NE(FaultHelp().find("udp-reorder=PCT"), std::string::npos);
}

TEST(UdpDatagrams, CarryPesSlicesAndABigEndianSequenceTrailer)
{
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    uint32_t sequence = 0xFFFFFFFE;
    const auto datagrams = MakeDatagrams(bytes, 1316, sequence);
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[0].size(), 1320u);
    EXPECT_EQ(datagrams[2].size(), 3000u - 2 * 1316 + 4);
    EXPECT_EQ(GetUInt32BE(&datagrams[0][1316]), 0xFFFFFFFEu);
    EXPECT_EQ(GetUInt32BE(&datagrams[1][1316]), 0xFFFFFFFFu);
    EXPECT_EQ(GetUInt32BE(&datagrams[2][368]), 0u);  // wraps
    EXPECT_EQ(datagrams[1][0], static_cast<uint8_t>(1316));
    EXPECT_EQ(sequence, 1u);
}

std::vector<uint32_t> ShapedSequence(double loss, double duplicate, double reorder, uint32_t seed,
                                     uint32_t count)
{
    DatagramShaper shaper(loss, duplicate, reorder, seed);
    std::vector<uint32_t> sent;
    for (uint32_t n = 0; n < count; ++n) {
        Datagram d(4);
        PutUInt32BE(d.data(), n);
        for (const auto& out : shaper.Shape(d)) sent.push_back(GetUInt32BE(out.data()));
    }
    return sent;
}

TEST(UdpDatagrams, FaultsHitRoughlyTheirRateAndRepeatWithTheSeed)
{
    EXPECT_EQ(ShapedSequence(0, 0, 0, 1, 5), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    const auto lossy = ShapedSequence(10, 0, 0, 7, 10000);
    EXPECT_NEAR(10000.0 - static_cast<double>(lossy.size()), 1000, 150);
    EXPECT_EQ(lossy, ShapedSequence(10, 0, 0, 7, 10000));
    EXPECT_NE(lossy, ShapedSequence(10, 0, 0, 8, 10000));

    const auto doubled = ShapedSequence(0, 5, 0, 3, 10000);
    EXPECT_NEAR(static_cast<double>(doubled.size()) - 10000.0, 500, 100);

    const auto reordered = ShapedSequence(0, 0, 5, 3, 10000);
    size_t swaps = 0;
    for (size_t i = 1; i < reordered.size(); ++i) swaps += reordered[i] < reordered[i - 1];
    EXPECT_EQ(reordered.size(), 10000u);
    EXPECT_NEAR(static_cast<double>(swaps), 500, 100);
}

}  // namespace
}  // namespace satlyx::sim
