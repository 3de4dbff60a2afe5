#include "viewer/receiver/stream_info.h"

#include <gtest/gtest.h>

#include "scripted_web_peer.h"
#include "viewer/receiver/power_commands.h"
#include "viewer/receiver/receiver_text.h"

namespace satlyx::viewer {
namespace {

using testing::ScriptedWebPeer;

// A page laid out as the receiver writes it: each value starts 14 bytes after its marker.
const std::string kPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
    "<html><!-- 1:0:1:6dca:44d:1:c00000:0:0:0:--><table>\n"
    "<tr><td>name:</td><td>Das Erste</td></tr>\n"
    "<tr><td>apid:</td><td>0066h (102)</td></tr>\n"
    "<tr><td>vpid:</td><td>00ffh (255)</td></tr>\n"
    "<tr><td>vidformat:<td>720x576 16:9</td></tr>\n"
    "</table></html>";

struct InfoCase {
    const char* label;
    std::string page;
    StreamInfo expected;
};

TEST(StreamInfoTest, FieldsComeFromFixedOffsetsAfterTheirMarkers)
{
    auto replace = [](std::string text, std::string_view from, std::string_view to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const StreamInfo full{"1:0:1:6dca:44d:1:c00000:0:0:0:", "Das Erste", "0066", "00FF",
                          "720x576 16:9"};
    const InfoCase cases[] = {
        {"full page", kPage, full},
        {"empty name keeps placeholder",
         replace(kPage, "Das Erste", ""),
         {full.Reference, "?", "0066", "00FF", "720x576 16:9"}},
        {"apid without h-space after it",
         replace(replace(kPage, "<tr><td>apid:</td><td>0066h (102)</td></tr>\n", ""), "</table>",
                 "<tr><td>apid:</td><td>0066</td></tr></table>"),
         {full.Reference, "Das Erste", "????", "00FF", "720x576 16:9"}},
        {"no markers at all",
         "HTTP/1.1 200 OK\r\n\r\n<html></html>",
         {"?:?:?:?:?:?:?:?:?:?:", "?", "????", "????", "???x??? ?:?"}},
        {"no comment end",
         replace(kPage, "-->", "--"),
         {"?:?:?:?:?:?:?:?:?:?:", "Das Erste", "0066", "00FF", "720x576 16:9"}},
        {"lower-case hex upper-cased",
         replace(kPage, "00ffh", "1a2bh"),
         {full.Reference, "Das Erste", "0066", "1A2B", "720x576 16:9"}},
        {"empty pid text stays empty",
         replace(kPage, "0066h (102)", "h (102)"),
         {full.Reference, "Das Erste", "", "00FF", "720x576 16:9"}},
        {"long values cut to their room",
         replace(replace(replace(kPage, "00ffh", "12345h"), "Das Erste", std::string(80, 'N')),
                 "720x576 16:9", "1920x1080 16:9 interlaced"),
         {full.Reference, std::string(63, 'N'), "0066", "1234", "1920x1080 16:9 "}},
        {"name converted",
         replace(kPage, "Das Erste", "\xc2\x86ZDF\xc2\x87 Info\\nK\xc3\xbc"),
         {full.Reference, "ZDF Info\rK\xfc", "0066", "00FF", "720x576 16:9"}},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.label);
        StreamInfo info = ParseStreamInfo(c.page);
        EXPECT_EQ(info.Reference, c.expected.Reference);
        EXPECT_EQ(info.Name, c.expected.Name);
        EXPECT_EQ(info.AudioPid, c.expected.AudioPid);
        EXPECT_EQ(info.VideoPid, c.expected.VideoPid);
        EXPECT_EQ(info.VideoFormat, c.expected.VideoFormat);
    }
}

TEST(StreamInfoTest, StatusTextsAndWideFormatFollowTheRecord)
{
    StreamInfo info = ParseStreamInfo(kPage);
    EXPECT_TRUE(IsWideFormat(info));
    ServiceStatusTexts texts = StatusTextsFor(info);
    EXPECT_EQ(texts.service, " Das Erste @ 720x576 16:9");
    EXPECT_EQ(texts.videoPid, " VideoPid: 0x00FF");
    EXPECT_EQ(texts.audioPid, " AudioPid: 0x0066");
    info.VideoFormat = "720x576 4:3";
    EXPECT_FALSE(IsWideFormat(info));
    EXPECT_EQ(StreamInfo{}.Reference, kReferencePlaceholder);
    EXPECT_EQ(StreamInfo{}.Name, "");
}

TEST(ReceiverTextTest, DropsEmphasisAndTurnsLineBreaksIntoCarriageReturns)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"A\\nB", "A\rB"},
        {"\xc2\x86"
         "fett\xc2\x87 normal",
         "fett normal"},
        {"Zeile\x8a"
         "Zeile",
         "Zeile\rZeile"},
        {"\xc2\x8a", "?\r"},  // the line-break byte also inside a two-byte sequence
        {"\\\\n", "\\\r"},
        {"\\x", "\\x"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\xfc\xdf"
         "e"},
        {"\xc2\x86", ""},
        {"\xc2", "?"},
        {"", ""},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(DecodeReceiverText(input), output);
    std::string huge(kReceiverTextBufferSize + 100, 'x');
    EXPECT_EQ(DecodeReceiverText(huge).size(), kReceiverTextBufferSize - 1);
}

struct PowerCase {
    const char* reply;
    PowerResult result;
    int step;
    uint32_t pauseMs;
};

TEST(PowerCommandTest, FirstKnownAnswerTextDecides)
{
    const PowerCase cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nmirado is waking up", PowerResult::Woken, 507, 1000},
        {"mirado doesn't sleep", PowerResult::AlreadyAwake, 508, 0},
        {"mirado is sleeping now", PowerResult::Woken, 0, 0},
        {"Shutdown initiated", PowerResult::Woken, 0, 0},
        {"Reboot initiated", PowerResult::Woken, 0, 0},
        {"Shutdown initiated, mirado doesn't sleep", PowerResult::AlreadyAwake, 508, 0},
        {"Reboot initiated\nmirado is waking up", PowerResult::Woken, 507, 1000},
        {"HTTP/1.1 401 Unauthorized", PowerResult::NoAnswer, 0, 0},
        {"MIRADO IS WAKING UP", PowerResult::NoAnswer, 0, 0},
        {"", PowerResult::NoAnswer, 0, 0},
    };
    for (const PowerCase& c : cases) {
        SCOPED_TRACE(c.reply);
        PowerAnswer answer = ClassifyPowerReply(c.reply);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.startupStep, c.step);
        EXPECT_EQ(answer.pauseMs, c.pauseMs);
    }
}

class ReceiverCommandTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { ASSERT_TRUE(net::StartSocketLibrary()); }
    static void TearDownTestSuite() { net::StopSocketLibrary(); }

    ReceiverRequestEngine& EngineFor(uint16_t port)
    {
        SetText(settings.Address, "127.0.0.1");
        settings.WebPort = port;
        return engine;
    }

    ViewerSettings settings = DefaultViewerSettings();
    UploadBuffer upload;
    ReceiverRequestEngine engine{settings, upload};
};

TEST_F(ReceiverCommandTest, WakeUpShowsItsStepAndPausesOnTheInjectedClock)
{
    ScriptedWebPeer peer(
        {{"HTTP/1.1 200 OK\r\n\r\nmirado is waking up"}, {"mirado doesn't sleep"}});
    ManualClock clock;
    std::vector<int> steps;
    auto show = [&](int id) { steps.push_back(id); };
    ReceiverRequestEngine& e = EngineFor(peer.Port());
    EXPECT_EQ(SendPowerCommand(e, RequestKind::Wakeup, show, clock), PowerResult::Woken);
    EXPECT_EQ(clock.SleptMs(), 1000u);
    EXPECT_EQ(SendPowerCommand(e, RequestKind::Standby, show, clock), PowerResult::AlreadyAwake);
    EXPECT_EQ(clock.SleptMs(), 1000u);
    EXPECT_EQ(steps, (std::vector<int>{507, 508}));
    EXPECT_NE(peer.Requests().at(1).find("GET /cgi-bin/admin?command=standby "), std::string::npos);
}

TEST_F(ReceiverCommandTest, NoReplyAndOtherKindsGiveNoAnswer)
{
    ManualClock clock;
    ReceiverRequestEngine& e = EngineFor(ScriptedWebPeer::ClosedPort());
    EXPECT_EQ(SendPowerCommand(e, RequestKind::Reboot, {}, clock), PowerResult::NoAnswer);
    ScriptedWebPeer peer({});
    EngineFor(peer.Port());
    EXPECT_EQ(SendPowerCommand(e, RequestKind::StreamInfoPage, {}, clock), PowerResult::NoAnswer);
    EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(ReceiverCommandTest, SwitchRequestsReportOnlyWhetherAReplyCame)
{
    ScriptedWebPeer peer({{"HTTP/1.1 404 Not Found\r\n\r\n"}, {"ok"}, {"ok"}});
    ReceiverRequestEngine& e = EngineFor(peer.Port());
    EXPECT_TRUE(SwitchToService(e, "6dca:00c00000:044d:0001:1:0"));
    EXPECT_TRUE(ZapToSubService(e, "1:0:7:2b:3:1:c00000:0:0:0:"));
    EXPECT_TRUE(SelectAudioPid(e, 511));
    const auto& requests = peer.Requests();
    auto startsWith = [](const std::string& text, std::string_view prefix) {
        return text.rfind(prefix, 0) == 0;
    };
    EXPECT_PRED2(startsWith, requests.at(0),
                 "GET /cgi-bin/switchService?6dca:00c00000:044d:0001:1:0 HTTP/1.1\r\n");
    EXPECT_PRED2(startsWith, requests.at(1),
                 "GET /cgi-bin/zapTo?path=1:0:7:2b:3:1:c00000:0:0:0: HTTP/1.1\r\n");
    EXPECT_PRED2(startsWith, requests.at(2), "GET /cgi-bin/setAudio?audio=0x01ff HTTP/1.1\r\n");

    EngineFor(ScriptedWebPeer::ClosedPort());
    EXPECT_FALSE(SwitchToService(e, "x"));
    EXPECT_FALSE(ZapToSubService(e, "x"));
    EXPECT_FALSE(SelectAudioPid(e, 1));
}

TEST(AudioPidArgumentTest, FourLowerCaseDigitsAtLeast)
{
    EXPECT_EQ(FormatAudioPidArgument(511), "0x01ff");
    EXPECT_EQ(FormatAudioPidArgument(0), "0x0000");
    EXPECT_EQ(FormatAudioPidArgument(0x1FFF), "0x1fff");
    EXPECT_EQ(FormatAudioPidArgument(0x12345), "0x12345");
}

TEST_F(ReceiverCommandTest, ReadStreamInfoResetsToPlaceholdersWithoutAReply)
{
    StreamInfo info = ParseStreamInfo(kPage);
    EXPECT_FALSE(ReadStreamInfo(EngineFor(ScriptedWebPeer::ClosedPort()), info));
    EXPECT_EQ(info.Name, "?");
    EXPECT_EQ(info.VideoFormat, "???x??? ?:?");

    ScriptedWebPeer peer({{kPage}});
    EXPECT_TRUE(ReadStreamInfo(EngineFor(peer.Port()), info));
    EXPECT_EQ(info.Name, "Das Erste");
    EXPECT_NE(peer.Requests().at(0).find("GET /cgi-bin/streaminfo HTTP/1.1\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace satlyx::viewer
