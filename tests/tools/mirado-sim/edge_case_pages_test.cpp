// Percent-escaped request targets and the configurable edge cases of the receiver's lists.

#include <gtest/gtest.h>

#include "tools/mirado-sim/http_request.h"
#include "tools/mirado-sim/receiver_state.h"
#include "tools/mirado-sim/web_pages.h"

namespace satlyx::sim {
namespace {

// A fixed time for the state and each request, so that no result depends on the real clock.
constexpr int64_t kNow = 1797328800;

HttpReply Get(ReceiverState& state, const std::string& target)
{
    // The target goes in as a client would send it, escapes included, and no socket is involved,
    // so decoding is left to the handler under test.
    HttpRequest request{"GET", target, "HTTP/1.1", {}, ""};
    return HandleWebRequest(state, request, kNow);
}

SimConfig EdgeCaseConfig()
{
    std::string error;
    auto config = LoadConfigFile(SATLYX_SOURCE_DIR "/tools/mirado-sim/edge-case-config.json", error);
    // ASSERT cannot be used in a function that returns a value. The failure is recorded here and
    // the default configuration lets the test run on.
    EXPECT_TRUE(config.has_value()) << error;
    return config.value_or(DefaultConfig());
}

TEST(PercentDecoding, EscapesBecomeTheirBytes)
{
    // Hex digits count in either case, while a percent sign without two hex digits after it stays
    // as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"%3a%3A", "::"},
        {"%2e%2E/x", "../x"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PercentDecode(in), out) << in;
    // The expected string needs its length, because a plain literal would end at the zero byte.
    EXPECT_EQ(PercentDecode("%00x"), std::string("\0x", 2));
}

TEST(PercentDecoding, PathsAndQueriesAreDecodedBeforeUse)
{
    SimConfig config = DefaultConfig();
    ReceiverState state(config, kNow);
    EXPECT_EQ(Get(state, "/cgi-bin/switchService?002f%3A00c00000%3A0441%3A0001%3A1%3A0").status, 200);
    EXPECT_EQ(state.Current().name, "Kino Plus");
    EXPECT_EQ(Get(state, "/config/mirado/userbouquet%2Efavoriten%2etv").status, 200);
    // %62 is the letter b, so the command is recognised as standby only after decoding.
    EXPECT_NE(Get(state, "/cgi-bin/admin?command=stand%62y").body.find("sleeping"),
              std::string::npos);
    // The escaped colons must be back in place before the service is looked up, as the reference
    // compared below shows.
    EXPECT_EQ(Get(state, "/cgi-bin/zapTo?path=1%3A0%3A7%3A2d%3A441%3A1%3Ac00000%3A0%3A0%3A0%3A")
                  .status,
              200);
    EXPECT_EQ(state.Current().reference, "1:0:7:2d:441:1:c00000:0:0:0:");
}

TEST(EdgeCaseConfig, ListsShowTheirEdgeCases)
{
    SimConfig config = EdgeCaseConfig();
    ReceiverState state(config, kNow);
    const std::string services = Get(state, "/config/mirado/services").body;
    // This configuration leaves out the closing end line, so the list stops right after the last
    // channel's provider; the 19 characters below are exactly that line.
    EXPECT_EQ(services.find("\nend\n"), std::string::npos);
    EXPECT_EQ(services.substr(services.size() - 19), "p:Nordlicht Medien\n");
    EXPECT_NE(services.find("1103:00c00000:0021:0001:1:0\nNur Dolby\nc:000141,c:040144,p:nordlicht "
                            "medien\n"),
              std::string::npos);
    // The same provider name appears in three spellings of upper and lower case, and the list
    // keeps each as configured.
    EXPECT_NE(services.find("p:NORDLICHT MEDIEN\n"), std::string::npos);

    // Hostile bouquet names stand in the index as they are and are served under them.
    const std::string index = Get(state, "/config/mirado/userbouquets.tv.epl").body;
    for (const char* name : {"userbouquet.gut.tv", "../services", "sub/userbouquet.tief.tv",
                             "vistrel.chm", "CON", "mit leerzeichen.tv"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(index.find(std::string("/config/mirado/") + name + "\r\n"), std::string::npos);
    }
    // rfind from position 0 tests how the body begins. The heading shows that the bouquet of this
    // name answers and that the path is not folded to /config/services.
    EXPECT_EQ(Get(state, "/config/mirado/../services").body.rfind("#NAME Oben\r\n", 0), 0u);
    EXPECT_EQ(Get(state, "/config/mirado/mit%20leerzeichen.tv").body.rfind("#NAME Leer\r\n", 0),
              0u);
    EXPECT_EQ(Get(state, "/config/mirado/CON").body.rfind("#NAME Geraet\r\n", 0), 0u);
}

TEST(EdgeCaseConfig, RawNamesAreOnlyTakenWhenAskedFor)
{
    std::string error;
    // The smallest channel used here, so that the bouquet's file name decides the result.
    const std::string channel =
        R"({"name":"A","sid":"1","video_pid":1,"audio":[{"pid":2}]})";
    EXPECT_FALSE(ParseConfig(R"({"channels":[)" + channel +
                                 R"(],"bouquets":[{"name":"B","file":"../x"}]})",
                             error));
    EXPECT_TRUE(ParseConfig(R"({"channels":[)" + channel +
                                R"(],"bouquets":[{"name":"B","file":"../x","raw_file":true}]})",
                            error))
        << error;
    // A line break is refused even with raw_file, since it would split the name's line in the
    // index. The raw literal leaves \r\n for the JSON parser to turn into control characters.
    EXPECT_FALSE(ParseConfig(R"({"channels":[)" + channel +
                                 R"(],"bouquets":[{"name":"B","file":"a\r\nb","raw_file":true}]})",
                             error));
    // The end line is left out only by configuration; the default keeps it.
    EXPECT_TRUE(DefaultConfig().servicesEnd);
}

}  // namespace
}  // namespace satlyx::sim
