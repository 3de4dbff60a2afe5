#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "tools/mirado-sim/receiver_state.h"
#include "tools/mirado-sim/web_pages.h"

namespace satlyx::sim {
namespace {

constexpr int64_t kNow = 1797328800 + 1234;  // a fixed moment keeps guide texts stable

// Text between `offset` bytes after the first `marker` and the next `end`, as the clients read.
std::string AtOffset(const std::string& text, const std::string& marker, size_t offset,
                     const std::string& end, size_t from = 0)
{
    const auto at = text.find(marker, from);
    if (at == std::string::npos) return "<no marker>";
    const auto stop = text.find(end, at + offset);
    if (stop == std::string::npos) return "<no end>";
    return text.substr(at + offset, stop - at - offset);
}

class ReceiverPages : public ::testing::Test {
   protected:
    HttpReply Web(const std::string& target, const std::string& method = "GET",
                  const std::string& body = "")
    {
        HttpRequest request{method, target, "HTTP/1.1", {}, body};
        return HandleWebRequest(state, request, kNow);
    }
    std::string Control(const std::string& target)
    {
        HttpRequest request{"GET", target, "HTTP/1.0", {}, ""};
        return HandleControlRequest(state, request, kNow).body;
    }
    size_t ChannelIndex(const std::string& name)
    {
        for (size_t i = 0; i < config.channels.size(); ++i)
            if (config.channels[i].name == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }

    SimConfig config = DefaultConfig();
    ReceiverState state{config, kNow};
};

TEST_F(ReceiverPages, DefaultChannelListCoversEveryKindOfService)
{
    size_t tv = 0, radio = 0, withSubServices = 0, withAc3 = 0;
    std::set<std::string> providers;
    for (const auto& c : config.channels) {
        (c.radio ? radio : tv)++;
        providers.insert(c.provider);
        withSubServices += !c.subServices.empty();
        for (const auto& a : c.audio) withAc3 += a.ac3;
    }
    EXPECT_GE(tv, 6u);
    EXPECT_EQ(radio, 1u);
    EXPECT_EQ(providers.size(), 2u);
    EXPECT_GE(withSubServices, 1u);
    EXPECT_GE(withAc3, 1u);
    EXPECT_EQ(config.bouquets.size(), 2u);
    EXPECT_EQ(config.web.password, "quenlaft");
    EXPECT_EQ(config.telnet.password, "plim7");
}

TEST(SimConfigParse, ReportsWhatIsWrong)
{
    const std::string tv = R"({"name":"A","sid":"1","video_pid":256,"audio":[{"pid":257}]})";
    struct Case {
        std::string json;
        std::string error;
    };
    const Case cases[] = {
        {"{", "parse error"},
        {R"({"channels":[]})", "at least one TV channel"},
        {R"({"channels":[{"name":"A","sid":"xyz","video_pid":1,"audio":[{"pid":2}]}]})",
         "hexadecimal"},
        {R"({"channels":[{"name":"A","sid":"1","audio":[{"pid":2}]}]})", "needs a video_pid"},
        {R"({"channels":[)" + tv + R"(],"bouquets":[{"name":"B","file":"../x","channels":[]}]})",
         "plain file name"},
        {R"({"channels":[)" + tv + R"(],"bouquets":[{"name":"B","file":"b.tv","channels":["Z"]}]})",
         "unknown channel"},
        {R"({"channels":[)" + tv + R"(],"ports":{"web":70000}})", "out of range"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseConfig(c.json, error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(ParseConfig(R"({"channels":[)" + tv + "]}", error)) << error;
}

TEST(SimConfigParse, SampleConfigurationLoads)
{
    std::string error;
    const auto config =
        LoadConfigFile(SATLYX_SOURCE_DIR "/tools/mirado-sim/sample-config.json", error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->webPort, 8080);
    EXPECT_TRUE(config->standby);
    ASSERT_EQ(config->channels.size(), 2u);
    EXPECT_EQ(config->channels[0].ns, 0xc00000u);
    EXPECT_TRUE(config->channels[0].audio[1].ac3);
    EXPECT_EQ(config->channels[0].programmes[1].start, 1800000000);
    EXPECT_EQ(config->timers[0].eventId, 0x1a2b);
}

TEST_F(ReceiverPages, StreamInfoValuesStandFourteenBytesAfterTheirMarkers)
{
    struct Case {
        std::string channel;
        std::string name, vpid, apid, format;
    };
    for (const auto& c : {Case{"Hanse Eins", "Hanse Eins", "0065", "0066", "720x576 16:9"},
                          Case{"Heimatkanal Süd", "Heimatkanal Süd", "0241", "0242", "720x576 4:3"},
                          Case{"Alpenblick TV", "Alpenblick TV", "01ff", "0200", "720x576 16:9"}}) {
        ASSERT_TRUE(state.ZapToChannel(ChannelIndex(c.channel)));
        const std::string page = StreamInfoPage(state);
        EXPECT_EQ(AtOffset(page, "<!--", 5, "-->"),
                  ServiceReference(config.channels[ChannelIndex(c.channel)]));
        EXPECT_EQ(AtOffset(page, "name:", 14, "</td>"), c.name);
        EXPECT_EQ(AtOffset(page, "vpid:", 14, "h "), c.vpid);
        EXPECT_EQ(AtOffset(page, "apid:", 14, "h "), c.apid);
        EXPECT_EQ(AtOffset(page, "vidformat:", 14, "</td>"), c.format);
    }
}

TEST_F(ReceiverPages, AudioPageHasPidAtTenAndNameAtSixteen)
{
    ASSERT_TRUE(state.ZapToChannel(ChannelIndex("Hanse Eins")));
    const std::string page = Web("/cgi-bin/selectAudio").body;
    const auto first = page.find(" value=");
    const auto second = page.find(" value=", first + 1);
    EXPECT_EQ(page.substr(first + 10, 4), "0066");
    EXPECT_EQ(AtOffset(page, " value=", 16, "</option>"), "Deutsch");
    EXPECT_EQ(page[second + 16], '\x05');  // character-table code, name one byte later
    EXPECT_EQ(AtOffset(page, " value=", 17, "</option>", second), "Audiodeskription");

    ASSERT_TRUE(state.ZapToChannel(ChannelIndex("Kino Plus")));
    EXPECT_NE(Web("/cgi-bin/selectAudio").body.find("0x0234\">Dolby Digital AC3</option>"),
              std::string::npos);
    EXPECT_EQ(Web("/cgi-bin/setAudio?audio=0x0234").status, 200);
    EXPECT_EQ(AtOffset(StreamInfoPage(state), "apid:", 14, "h "), "0234");
    EXPECT_EQ(Web("/cgi-bin/setAudio?audio=0x0999").status, 404);
}

TEST_F(ReceiverPages, GuideOverviewAndDetailsFollowTheirLineLayout)
{
    const std::string page = Web("/cgi-bin/getcurrentepg").body;
    const auto id = page.find("ID: ", 1);
    ASSERT_NE(id, std::string::npos);
    const std::string eventId = page.substr(id + 4, 4);
    const std::string span = AtOffset(page, "<span class=\"epg\">", 18, "</span>", id + 12);
    ASSERT_GE(span.size(), 15u);
    EXPECT_EQ(span.substr(2, 1) + span.substr(5, 3), ". - ");  // "DD.MM - HH:MM title"
    const auto events = state.Schedule().FromNow(state.CurrentChannelIndex(), kNow, 1);
    EXPECT_EQ(span.substr(14), events[0].programme->title);

    const std::string details =
        Web("/erc/epg?event_id=" + eventId + "&service=" + state.Current().reference + "&extended")
            .body;
    EXPECT_EQ(details.substr(0, details.find('\n')), "event " + eventId);
    EXPECT_NE(details.find("\nB: " + std::to_string(events[0].start) +
                           "\nD: " + std::to_string(events[0].duration) + "\n"),
              std::string::npos);
    EXPECT_NE(details.find("\nN: " + events[0].programme->title + "\n"), std::string::npos);
    std::string description;
    for (size_t at = details.find("\nE: "); at != std::string::npos;
         at = details.find("\nE: ", at + 1))
        description += details.substr(at + 4, details.find('\n', at + 1) - at - 4);
    EXPECT_EQ(description, events[0].programme->description);

    ASSERT_TRUE(state.ZapToChannel(ChannelIndex("Hanse Welle Klassik")));
    EXPECT_NE(Web("/cgi-bin/getcurrentepg").body.find("epg not ready yet"), std::string::npos);
}

TEST_F(ReceiverPages, EitCarriesNowNextAndSubServices)
{
    ASSERT_TRUE(state.ZapToChannel(ChannelIndex("Sportwelt")));
    const std::string eit = EitPage(state, kNow);
    const auto events = state.Schedule().FromNow(state.CurrentChannelIndex(), kNow, 2);
    size_t pos = 0;
    for (const auto& e : events) {
        pos = eit.find("start_time=", pos);
        ASSERT_NE(pos, std::string::npos);
        EXPECT_EQ(std::stoll(eit.substr(pos + 11), nullptr, 16), e.start);
        pos = eit.find("duration=", pos);
        EXPECT_EQ(std::stoul(eit.substr(pos + 9), nullptr, 16), e.duration);
        EXPECT_EQ(AtOffset(eit, "<event_name>", 12, "</event_name>", pos), e.programme->title);
        EXPECT_LE(e.start, kNow + int64_t{events[0].duration});
        pos = eit.find("</event_name>", pos);
    }
    EXPECT_LE(events[0].start, kNow);
    const auto link = eit.find("<LinkageDescriptor>", eit.find("<LinkageDescriptor>") + 1);
    EXPECT_EQ(AtOffset(eit, "<service_id>", 12, "<", link), "2d");
    EXPECT_EQ(AtOffset(eit, "<transport_stream_id>", 21, "<", link), "441");
    EXPECT_EQ(AtOffset(eit, "<private>", 9, "<", link), LinkageNameHex("Kamera Boxengasse"));
    EXPECT_EQ(LinkageNameHex("Süd"), "53 fc 64");  // Latin-1 bytes
}

TEST_F(ReceiverPages, SubServiceZapChangesCurrentServiceAndStream)
{
    ASSERT_TRUE(state.ZapToChannel(ChannelIndex("Sportwelt")));
    EXPECT_EQ(Web("/cgi-bin/zapTo?path=1:0:7:2d:441:1:c00000:0:0:0:").status, 200);
    EXPECT_EQ(Web("/cgi-bin/currentService").body, "1:0:7:2d:441:1:c00000:0:0:0:");
    EXPECT_EQ(Control("/control/zapto?getpids"), "529\n530\n");
    EXPECT_EQ(AtOffset(StreamInfoPage(state), "name:", 14, "</td>"),
              "Sportwelt - Kamera Boxengasse");
    // The main feed listed among the sub-services is the channel itself.
    EXPECT_EQ(Web("/cgi-bin/zapTo?path=1:0:7:2c:441:1:c00000:0:0:0:").status, 200);
    EXPECT_EQ(Web("/cgi-bin/currentService").body, "1:0:1:2c:441:1:c00000:0:0:0:");
    EXPECT_EQ(Web("/cgi-bin/zapTo?path=1:0:7:99:441:1:c00000:0:0:0:").status, 404);
}

TEST_F(ReceiverPages, ServiceListsFollowTheirFileFormats)
{
    const std::string services = Web("/config/mirado/services").body;
    EXPECT_NE(services.find("\nservices\n"), std::string::npos);
    EXPECT_EQ(services.substr(services.size() - 5), "\nend\n");
    const std::string key = ServiceKey(config.channels[ChannelIndex("Alpenblick TV")]);
    EXPECT_EQ(key, "002b:00c00000:0441:0001:1:0");
    EXPECT_NE(services.find(key + "\nAlpenblick TV\nc:0001ff,c:010200,p:Alpenblick Medien\n"),
              std::string::npos);
    EXPECT_NE(services.find("6dd0:00c00000:0437:0001:2:0\n"), std::string::npos);  // radio

    const std::string index = Web("/config/mirado/userbouquets.tv.epl").body;
    EXPECT_EQ(index.rfind("#NAME", 0), 0u);
    EXPECT_NE(
        index.find("#SERVICE: 1:7:1:0:0:0:0:0:0:0:/config/mirado/userbouquet.favoriten.tv\r\n"),
        std::string::npos);
    const std::string favourites = Web("/config/mirado/userbouquet.favoriten.tv").body;
    EXPECT_EQ(
        favourites.rfind("#NAME Favoriten\r\n#SERVICE: 1:0:1:6dca:437:1:c00000:0:0:0:\r\n", 0), 0u);
    EXPECT_NE(favourites.find(":0:0:0:0:0:0:0:"), std::string::npos);  // the marker entry
    EXPECT_EQ(Web("/config/mirado/nothing.tv").status, 404);

    // Transponder list: same transponder only, cached PIDs in field 11.
    const std::string transponder = Web("/cgi-bin/currentTransponderServices").body;
    EXPECT_NE(transponder.find(
                  "1:0:1:6dca:437:1:c00000:0:0:0:c;000065;010066;010067;030065:Hanse Eins\n"),
              std::string::npos);
    EXPECT_EQ(transponder.find("Alpenblick"), std::string::npos);
    // A service whose PIDs the receiver has not stored yet.
    EXPECT_NE(transponder.find("1:0:1:6dcc:437:1:c00000:0:0:0:c:Hanse Info\n"), std::string::npos);
    ASSERT_TRUE(state.ZapToChannel(ChannelIndex("Kino Plus")));
    EXPECT_NE(Web("/cgi-bin/currentTransponderServices").body.find(";040234:Kino Plus"),
              std::string::npos);
    state.SetPower(PowerState::Standby);
    EXPECT_EQ(Web("/cgi-bin/currentTransponderServices").body, "no DVB service is running\n");
}

// A receiver back from an update names its new PIDs everywhere, not only to the control API.
TEST_F(ReceiverPages, MovedPidsAreTheSameInEveryPage)
{
    ASSERT_TRUE(state.ZapToChannel(ChannelIndex("Hanse Eins")));
    state.SetPidShift(0x10);
    EXPECT_EQ(Control("/control/zapto?getpids"), "117\n118\n");
    EXPECT_EQ(AtOffset(StreamInfoPage(state), "vpid:", 14, "h "), "0075");
    EXPECT_EQ(AtOffset(StreamInfoPage(state), "apid:", 14, "h "), "0076");
    EXPECT_NE(Web("/config/mirado/services").body.find("\nHanse Eins\nc:000075,c:010076,c:010077,"),
              std::string::npos);
    EXPECT_NE(Web("/cgi-bin/currentTransponderServices")
                  .body.find("c;000075;010076;010077;030075:Hanse Eins\n"),
              std::string::npos);
    EXPECT_NE(Web("/cgi-bin/selectAudio").body.find("<option selected value=\"0x0076\">"),
              std::string::npos);
}

TEST_F(ReceiverPages, SwitchServiceTakesTheServiceKeyLine)
{
    EXPECT_EQ(Web("/cgi-bin/switchService?002f:00c00000:0441:0001:1:0").status, 200);
    EXPECT_EQ(state.Current().name, "Kino Plus");
    EXPECT_EQ(Web("/cgi-bin/switchService?002F:00C00000:0441:0001:1:0").status, 200);  // any case
    EXPECT_EQ(Web("/cgi-bin/switchService?0fff:00c00000:0441:0001:1:0").status, 404);
    EXPECT_EQ(state.Current().name, "Kino Plus");
}

TEST_F(ReceiverPages, PowerCommandsFollowThePowerState)
{
    struct Step {
        const char* command;
        const char* answer;
        PowerState after;
    };
    const Step steps[] = {
        {"wakeup", "mirado doesn't sleep", PowerState::On},
        {"standby", "mirado is sleeping now", PowerState::Standby},
        {"wakeup", "mirado is waking up", PowerState::On},
        {"shutdown", "Shutdown initiated", PowerState::Off},
        {"wakeup", "mirado is waking up", PowerState::On},
        {"reboot", "Reboot initiated", PowerState::On},
    };
    for (const auto& s : steps) {
        const auto reply = Web(std::string("/cgi-bin/admin?command=") + s.command);
        EXPECT_NE(reply.body.find(s.answer), std::string::npos) << s.command << ": " << reply.body;
        EXPECT_EQ(state.Power(), s.after) << s.command;
    }
}

TEST_F(ReceiverPages, TimerFileIsWrittenWhole)
{
    const std::string before = Web("/config/mirado/timer.epl").body;
    EXPECT_NE(before.find("#EVENT_ID 6699\n"), std::string::npos);
    const std::string upload = before + "#SERVICE: x\r\n#TIME_BEGIN 100\r\n#DURATION 60\r\n";
    EXPECT_EQ(Web("/config/mirado/timer.epl", "PUT", upload).status, 200);
    EXPECT_EQ(Web("/config/mirado/timer.epl").body, upload);
    EXPECT_EQ(Web("/config/mirado/services", "PUT", "x").status, 405);
    Web("/cgi-bin/reloadTimerList");
    EXPECT_EQ(state.TimerReloads(), 1);
}

TEST_F(ReceiverPages, ControlApiAnswersInLines)
{
    struct Case {
        std::string target;
        std::string body;
    };
    const Case cases[] = {
        {"/control/zapto", "1\n"},
        {"/control/zapto?getpids", "101\n102\n"},
        {"/control/info?streaminfo", "720\n576\n5000000\n16:9\n"},
        {"/control/setmode?status", "tv\n"},
        {"/control/zapto?3", "ok\n"},
        {"/control/zapto", "3\n"},
        {"/control/info?streaminfo", "720\n576\n5000000\n4:3\n"},
        {"/control/zapto?99", "error\n"},
        {"/control/zapto?stopplayback", "ok\n"},
        {"/control/setmode?radio", "ok\n"},
        {"/control/setmode?status", "radio\n"},
        {"/control/channellist", "1 Hanse Welle Klassik\n"},
        {"/control/zapto?getpids", "0\n150\n"},
        {"/cgi-bin/controlpanel.cgi?tvmode", ""},
        {"/control/zapto", "3\n"},  // back to the last TV channel
    };
    for (const auto& c : cases) {
        const std::string body = Control(c.target);
        if (!c.body.empty()) {
            EXPECT_EQ(body, c.body) << c.target;
        }
    }
    EXPECT_FALSE(state.PlaybackRunning());
    Control("/control/zapto?startplayback");
    Control("/control/zapto?stopsectionsd");
    EXPECT_TRUE(state.PlaybackRunning());
    EXPECT_FALSE(state.SectionsdRunning());

    const std::string list = Control("/control/channellist");
    EXPECT_EQ(list.substr(0, 27), "1 Hanse Eins\n2 Hanse Zwei\n3");
    // Programme lines "id start duration title"; the running one is among them.
    const std::string epg = Control("/control/epg?1");
    const auto now = state.Schedule().FromNow(0, kNow, 1)[0];
    char line[64];
    std::snprintf(line, sizeof line, "%04x %lld %u ", now.id, static_cast<long long>(now.start),
                  now.duration);
    EXPECT_NE(epg.find(std::string(line) + now.programme->title + "\n"), std::string::npos);
    char id[8];
    std::snprintf(id, sizeof id, "%04x", now.id);
    EXPECT_EQ(Control(std::string("/control/epg?eventid=") + id)
                  .substr(0, now.programme->title.size() + 1),
              now.programme->title + "\n");
}

}  // namespace
}  // namespace satlyx::sim
