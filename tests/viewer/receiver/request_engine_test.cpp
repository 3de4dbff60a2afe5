#include "viewer/receiver/request_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_web_peer.h"
#include "viewer/receiver/request_text.h"
#include "viewer/settings/settings_schema.h"

namespace satlyx::viewer {
namespace {

using testing::PeerReply;
using testing::ScriptedWebPeer;

constexpr std::string_view kAuth = "Authorization: Basic cm9vdDpxdWVubGFmdA==\r\n";

class RequestEngineTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { ASSERT_TRUE(net::StartSocketLibrary()); }
    static void TearDownTestSuite() { net::StopSocketLibrary(); }

    RequestEngineTest() { SetText(settings.Address, "127.0.0.1"); }

    std::optional<ReceiverReply> Send(uint16_t port, RequestKind kind, std::string_view first = {},
                                      std::string_view second = {})
    {
        settings.WebPort = port;
        ReceiverRequestEngine engine(settings, upload, SystemClock(), timing);
        return engine.SendReceiverRequest(kind, first, second);
    }

    ViewerSettings settings = DefaultViewerSettings();
    UploadBuffer upload;
    RequestTiming timing;
};

struct KindCase {
    RequestKind kind;
    std::string_view first;
    std::string_view second;
    std::string requestLine;    // everything before the Authorization line
    std::string rest = "\r\n";  // everything after it
};

TEST_F(RequestEngineTest, SendsEveryKindByteForByte)
{
    ASSERT_TRUE(upload.Set("#SERVICE: 1:0:1:6dca:44d:1:c00000:0:0:0:\r\n"));
    const std::string ref = "1:0:1:6dca:44d:1:c00000:0:0:0:";
    const KindCase cases[] = {
        {RequestKind::StreamInfoPage, "", "", "GET /cgi-bin/streaminfo HTTP/1.1\r\n"},
        {RequestKind::CurrentService, "x", "y", "GET /cgi-bin/currentService HTTP/1.1\r\n"},
        {RequestKind::CurrentEpg, ref, "", "GET /cgi-bin/getcurrentepg?" + ref + " HTTP/1.1\r\n"},
        {RequestKind::EventEpg, "1a2b", ref,
         "GET /erc/epg?event_id=1a2b&service=" + ref + "&extended HTTP/1.1\r\n"},
        {RequestKind::CurrentEit, "", "", "GET /cgi-bin/getEIT HTTP/1.1\r\n"},
        {RequestKind::TransponderServices, "", "",
         "GET /cgi-bin/currentTransponderServices HTTP/1.1\r\n"},
        {RequestKind::SelectAudio, "", "", "GET /cgi-bin/selectAudio HTTP/1.1\r\n"},
        {RequestKind::SetAudio, "0x01ff", "", "GET /cgi-bin/setAudio?audio=0x01ff HTTP/1.1\r\n"},
        {RequestKind::ZapToPath, "1:0:7:2b:3:1:c00000:0:0:0:", "",
         "GET /cgi-bin/zapTo?path=1:0:7:2b:3:1:c00000:0:0:0: HTTP/1.1\r\n"},
        {RequestKind::SwitchService, "6dca:00c00000:044d:0001:1:0", "",
         "GET /cgi-bin/switchService?6dca:00c00000:044d:0001:1:0 HTTP/1.1\r\n"},
        {RequestKind::GetFile, "/config/mirado/services", "",
         "GET /config/mirado/services HTTP/1.1\r\n"},
        {RequestKind::PutFile, "/config/mirado/timer.epl", "",
         "PUT /config/mirado/timer.epl HTTP/1.1\r\n",
         "Content-Length: 42\r\n\r\n#SERVICE: 1:0:1:6dca:44d:1:c00000:0:0:0:\r\n"},
        {RequestKind::ReloadTimerList, "", "", "GET /cgi-bin/reloadTimerList HTTP/1.1\r\n"},
        {RequestKind::Wakeup, "", "", "GET /cgi-bin/admin?command=wakeup HTTP/1.1\r\n"},
        {RequestKind::Standby, "", "", "GET /cgi-bin/admin?command=standby HTTP/1.1\r\n"},
        {RequestKind::Shutdown, "", "", "GET /cgi-bin/admin?command=shutdown HTTP/1.1\r\n"},
        {RequestKind::Reboot, "", "", "GET /cgi-bin/admin?command=reboot HTTP/1.1\r\n"},
    };
    ASSERT_EQ(std::size(cases), static_cast<size_t>(kRequestKindCount));
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.requestLine);
        ScriptedWebPeer peer({{"HTTP/1.1 200 OK\r\n\r\nok"}});
        auto reply = Send(peer.Port(), c.kind, c.first, c.second);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(peer.Requests().at(0), c.requestLine + std::string(kAuth) + c.rest);
        EXPECT_EQ(reply->Text(), c.kind == RequestKind::PutFile ? "" : "HTTP/1.1 200 OK\r\n\r\nok");
    }
}

TEST_F(RequestEngineTest, ReplyIsReturnedWholeAndZeroTerminated)
{
    std::string page =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + std::string(3000, 'x');
    ScriptedWebPeer peer({{page, 0, 0, true}});
    auto reply = Send(peer.Port(), RequestKind::StreamInfoPage);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Text(), page);
    EXPECT_EQ(reply->CStr()[page.size()], '\0');
    EXPECT_EQ(reply->Capacity(), 512 * (reply->ReadCount() + 1));
}

TEST_F(RequestEngineTest, FirstByteMustArriveWithinTheWait)
{
    EXPECT_EQ(RequestTiming{}.firstByteWaitMs, 1000);
    timing.firstByteWaitMs = 100;
    {
        ScriptedWebPeer peer({{"late", 400}});
        EXPECT_FALSE(Send(peer.Port(), RequestKind::StreamInfoPage).has_value());
    }
    {
        ScriptedWebPeer peer({{"in time", 20}});
        auto reply = Send(peer.Port(), RequestKind::StreamInfoPage);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->Text(), "in time");
    }
}

TEST_F(RequestEngineTest, ReplyOfASenderThatNeverClosesIsBounded)
{
    timing.totalReadLimitMs = 150;
    ScriptedWebPeer peer({{"HTTP/1.1 200 OK\r\n\r\nstill talking", 0, 600}});
    EXPECT_FALSE(Send(peer.Port(), RequestKind::StreamInfoPage).has_value());
}

TEST_F(RequestEngineTest, ReceiverThatClosesSilentlyGivesAnEmptyReply)
{
    ScriptedWebPeer peer({{""}});
    auto reply = Send(peer.Port(), RequestKind::Wakeup);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->Text(), "");
    EXPECT_EQ(reply->CStr()[0], '\0');
}

TEST_F(RequestEngineTest, UnusableConnectionSettingsGiveNoReply)
{
    EXPECT_FALSE(Send(ScriptedWebPeer::ClosedPort(), RequestKind::StreamInfoPage).has_value());

    ScriptedWebPeer peer({});  // serves nobody: none of these may connect
    for (const char* address : {"localhost", "127.0.0", "", "127.0.0.1 "}) {
        SCOPED_TRACE(address);
        SetText(settings.Address, address);
        EXPECT_FALSE(Send(peer.Port(), RequestKind::StreamInfoPage).has_value());
    }
    SetText(settings.Address, "127.0.0.1");
    for (int port : {0, -1, 65536}) {
        settings.WebPort = port;
        ReceiverRequestEngine engine(settings, upload);
        EXPECT_FALSE(engine.SendReceiverRequest(RequestKind::StreamInfoPage).has_value());
    }
    EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(RequestEngineTest, PutFileSucceedsOnceSentWithoutReadingTheAnswer)
{
    ScriptedWebPeer peer({{"never read", 300}});
    settings.WebPort = peer.Port();
    ReceiverRequestEngine engine(settings, upload);
    EXPECT_TRUE(engine.PutFile("/config/mirado/timer.epl"));  // returns long before the answer
    EXPECT_EQ(peer.Requests().at(0), "PUT /config/mirado/timer.epl HTTP/1.1\r\n" +
                                         std::string(kAuth) + "Content-Length: 0\r\n\r\n");
}

TEST_F(RequestEngineTest, CredentialsAreReadAtEveryRequestAndNeverCut)
{
    ScriptedWebPeer peer({{"a"}, {"b"}});
    settings.WebPort = peer.Port();
    ReceiverRequestEngine engine(settings, upload);
    SetText(settings.Username, "");
    SetText(settings.Password, "pw");
    ASSERT_TRUE(engine.SendReceiverRequest(RequestKind::CurrentEit));
    const std::string longUser(63, 'u');
    const std::string longPassword(63, 'p');
    SetText(settings.Username, longUser);
    SetText(settings.Password, longPassword);
    ASSERT_TRUE(engine.SendReceiverRequest(RequestKind::CurrentEit));

    const auto& requests = peer.Requests();
    EXPECT_NE(requests.at(0).find("Authorization: Basic OnB3\r\n"), std::string::npos);
    std::string whole = "Authorization: Basic " + EncodeCredentials(longUser, longPassword);
    EXPECT_EQ(EncodeCredentials(longUser, longPassword).size(), 172u);
    EXPECT_NE(requests.at(1).find(whole + "\r\n"), std::string::npos);
}

TEST(RequestTextTest, ArgumentsCannotAddHeaderLines)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1:0:1:6dca:44d:1:c00000:0:0:0:", "1:0:1:6dca:44d:1:c00000:0:0:0:"},
        {"/config/mirado/userbouquets.tv.epl", "/config/mirado/userbouquets.tv.epl"},
        {"6dca:00c00000:044d:0001:1:0", "6dca:00c00000:044d:0001:1:0"},
        {"a b", "a%20b"},
        {"x HTTP/1.1\r\nX-Evil: 1\r\n", "x%20HTTP/1.1%0D%0AX-Evil:%201%0D%0A"},
        {std::string_view("nul\0tab\t", 8), "nul%00tab%09"},
        {"\x7f\xc3\xa4", "%7F\xc3\xa4"},
    };
    for (const auto& [argument, encoded] : cases) {
        EXPECT_EQ(EncodeRequestArgument(argument), encoded);
    }
    auto request = FormatReceiverRequest(RequestKind::GetFile, "/a b\r\nHost: x", "", "QQ==");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, "GET /a%20b%0D%0AHost:%20x HTTP/1.1\r\nAuthorization: Basic QQ==\r\n\r\n");
}

TEST(RequestTextTest, RequestLargerThanItsBufferIsRefused)
{
    std::string path = "/" + std::string(kMaxRequestBytes, 'a');
    EXPECT_FALSE(FormatReceiverRequest(RequestKind::GetFile, path, "", "QQ==").has_value());
    EXPECT_TRUE(FormatReceiverRequest(RequestKind::GetFile, path.substr(0, 1000), "", "QQ=="));
}

TEST(UploadBufferTest, HoldsAtMostOneByteLessThanItsSize)
{
    UploadBuffer upload;
    EXPECT_EQ(upload.Text(), "");
    EXPECT_TRUE(upload.Set(std::string(UploadBuffer::kSize - 1, 'a')));
    EXPECT_EQ(upload.Text().size(), UploadBuffer::kSize - 1);
    EXPECT_FALSE(upload.Set(std::string(UploadBuffer::kSize, 'b')));
    EXPECT_FALSE(upload.Set(std::string_view("a\0b", 3)));
    EXPECT_EQ(upload.Text().size(), UploadBuffer::kSize - 1);  // unchanged by the refusals
}

// A byte source that plays a script: a chunk size, kClose (a zero-byte read), kError or kTimeout
// (the next wait for data passes without any).
class ScriptedSource {
   public:
    static constexpr int kClose = 0;
    static constexpr int kError = -1;
    static constexpr int kTimeout = -2;

    explicit ScriptedSource(std::vector<int> script) : script_(std::move(script)) {}

    net::WaitResult WaitReadable(int)
    {
        if (next_ < script_.size() && script_[next_] == kTimeout) return net::WaitResult::Timeout;
        return net::WaitResult::Ready;
    }
    net::IoResult Receive(void* buffer, size_t capacity)
    {
        int step = next_ < script_.size() ? script_[next_++] : kClose;
        if (step == kError) return {net::IoStatus::Error, 0};
        auto count = std::min(static_cast<size_t>(step), capacity);
        auto* bytes = static_cast<char*>(buffer);
        for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + (sent_++ % 26));
        return {net::IoStatus::Ok, count};
    }

   private:
    std::vector<int> script_;
    size_t next_ = 0;
    size_t sent_ = 0;
};

struct GrowthCase {
    std::vector<int> script;
    size_t length;
    size_t capacity;
};

TEST(ReplyReadLoopTest, BlockGrowsBy512PerRead)
{
    const GrowthCase cases[] = {
        {{0}, 0, 1024},
        {{1, 0}, 1, 1536},
        {{512, 0}, 512, 1536},
        {{512, 1, 0}, 513, 2048},
        {{100, 200, 300, 0}, 600, 2560},
        {{512, 512, 476, 0}, 1500, 2560},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.length);
        ScriptedSource source(c.script);
        ManualClock clock;
        auto reply = ReadReplyUntilClosed(source, clock, 1000, 1 << 20);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->Text().size(), c.length);
        EXPECT_EQ(reply->Capacity(), c.capacity);
        EXPECT_EQ(reply->CStr()[c.length], '\0');
        EXPECT_EQ(reply->ReadCount(), c.script.size());
    }
}

TEST(ReplyReadLoopTest, ErrorsTimeoutsAndOversizeGiveNoReply)
{
    using S = ScriptedSource;
    const std::vector<int> scripts[] = {
        {S::kError},
        {300, S::kError},
        {300, S::kTimeout},
        {512, 512, 512, 0},  // more than the 1024-byte bound below
    };
    for (const auto& script : scripts) {
        ScriptedSource source(script);
        ManualClock clock;
        EXPECT_FALSE(ReadReplyUntilClosed(source, clock, 1000, 1024).has_value());
    }
}

}  // namespace
}  // namespace satlyx::viewer
