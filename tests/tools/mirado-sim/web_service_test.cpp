/*
 * Exercises the simulator's web port, which serves both the receiver's web interface, with a
 * password, and a control API without one. Most tests send a raw request and look for markers in
 * the raw reply, so status line, headers and body are all visible to them. Faults come from the
 * command line or are set while the simulator runs, and each can be limited to a path prefix.
 * Timing tests compare a delayed request with one that must stay quick. Command line errors are
 * tested by running the program directly, without the fixture.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "common/text/base64.h"
#include "tests/tools/mirado-sim/sim_fixture.h"

namespace satlyx::sim::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WebService : public SimulatorTest {};

TEST_F(WebService, AnswersEveryRequestKindWithItsMarkers)
{
    StartSimulator();
    struct Case {
        std::string request;
        std::vector<std::string> markers;
    };
    const std::string host = Sim().Address();
    // The order of the cases matters, because they share one simulator and its state. setAudio is
    // followed by a streaminfo that must show the new audio ID, standby lies between two wakeups
    // with different answers, and zapTo changes what currentService reports. Near the end radio
    // mode changes the answer to getpids from 545 and 546 to 0 and 150. A case put in between can
    // change what later ones see.
    const Case cases[] = {
        {WebRequest("/cgi-bin/streaminfo"),
         {"HTTP/1.1 200 OK\r\n", "<!-- 1:0:1:6dca:437:1:c00000:0:0:0:-->",
          "name:</td><td>Hanse Eins</td>", "vpid:</td><td>0065h ", "apid:</td><td>0066h ",
          "vidformat:<br>720x576 16:9</td>"}},
        {WebRequest("/cgi-bin/currentService"), {"\r\n\r\n1:0:1:6dca:437:1:c00000:0:0:0:"}},
        {WebRequest("/cgi-bin/getcurrentepg?"), {"ID: 10", "<span class=\"epg\">"}},
        {WebRequest("/cgi-bin/getcurrentepg?1:0:2:6dd0:437:1:c00000:0:0:0:"),
         {"epg not ready yet"}},
        {WebRequest("/cgi-bin/getEIT"), {"start_time=", "duration=", "<event_name>"}},
        {WebRequest("/cgi-bin/currentTransponderServices"), {";000065;010066"}},
        {WebRequest("/cgi-bin/selectAudio"), {"\r\n\r\n", " value=\"0x0066\">Deutsch</option>"}},
        {WebRequest("/cgi-bin/setAudio?audio=0x0067"), {"200 OK"}},
        {WebRequest("/cgi-bin/streaminfo"), {"apid:</td><td>0067h "}},
        {WebRequest("/config/mirado/services"),
         {"\r\n\r\nmirado services", "\nservices\n", "\nend\n"}},
        {WebRequest("/config/mirado/userbouquets.tv.epl"),
         {"#NAME", "/config/mirado/userbouquet.regional.tv\r\n"}},
        {WebRequest("/config/mirado/userbouquet.regional.tv"),
         {"#NAME Regional\r\n#SERVICE: 1:0:1:6dcc:"}},
        {WebRequest("/config/mirado/timer.epl"), {"#TIME_BEGIN ", "#DURATION 6900\n"}},
        {WebRequest("/cgi-bin/reloadTimerList"), {"200 OK"}},
        {WebRequest("/cgi-bin/admin?command=wakeup"), {"mirado doesn't sleep"}},
        {WebRequest("/cgi-bin/admin?command=standby"), {"mirado is sleeping now"}},
        {WebRequest("/cgi-bin/admin?command=wakeup"), {"mirado is waking up"}},
        {WebRequest("/cgi-bin/switchService?002c:00c00000:0441:0001:1:0"), {"200 OK"}},
        {WebRequest("/cgi-bin/getEIT"), {"<LinkageDescriptor>", "<service_id>2e</service_id>"}},
        {WebRequest("/cgi-bin/zapTo?path=1:0:7:2e:441:1:c00000:0:0:0:"), {"200 OK"}},
        {WebRequest("/cgi-bin/currentService"), {"\r\n\r\n1:0:7:2e:441:1:c00000:0:0:0:"}},
        {ControlRequest("/control/zapto?getpids", host),
         {"HTTP/1.0 200 OK\r\n", "\r\n\r\n545\n546\n"}},
        {ControlRequest("/control/channellist", host), {"\r\n\r\n1 Hanse Eins\n2 Hanse Zwei\n"}},
        {ControlRequest("/control/setmode?status", host), {"\r\n\r\ntv\n"}},
        {ControlRequest("/cgi-bin/controlpanel.cgi?radiomode", host), {"HTTP/1.0 200 OK"}},
        {ControlRequest("/control/setmode?status", host), {"\r\n\r\nradio\n"}},
        {ControlRequest("/control/zapto?getpids", host), {"\r\n\r\n0\n150\n"}},
        {ControlRequest("/control/nothing", host), {"HTTP/1.0 404 Not Found"}},
    };
    for (const auto& c : cases) {
        // Labels failures with the request line alone, which leaves the credentials out of the
        // test output.
        SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
        const auto reply = Exchange(host, Sim().WebPort(), c.request);
        ASSERT_TRUE(reply);
        for (const auto& marker : c.markers)
            EXPECT_NE(reply->find(marker), std::string::npos) << marker << "\n" << *reply;
    }
    EXPECT_TRUE(Sim().WaitForLine("web GET /control/zapto?getpids"));
}

TEST_F(WebService, WrongOrMissingCredentialsGet401)
{
    StartSimulator();
    const std::string host = Sim().Address();
    const uint16_t port = Sim().WebPort();
    // One wrong password, one wrong user and one request without an Authorization header.
    for (const auto& request : {WebRequest("/cgi-bin/streaminfo", "root", "wrong"),
                                WebRequest("/cgi-bin/streaminfo", "admin", "quenlaft"),
                                std::string("GET /config/mirado/services HTTP/1.1\r\n\r\n")}) {
        const auto reply = Exchange(host, port, request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u) << *reply;
        // A refusal must not carry any of the content asked for, such as a service name.
        EXPECT_EQ(reply->find("Hanse"), std::string::npos);
    }
    EXPECT_TRUE(Sim().WaitForLine("web GET /cgi-bin/streaminfo [401]"));
    // The control API takes no credentials.
    EXPECT_EQ(Control("/control/zapto").rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
}

TEST_F(WebService, TimerFilePutIsKeptWhenTheClientClosesAtOnce)
{
    StartSimulator();
    const std::string body =
        "#SERVICE: 1:0:1:6dca:437:1:c00000:0:0:0:\r\n#TIME_BEGIN 1800000000\r\n"
        "#DURATION 3600\r\n";
    {
        // Like the viewer: one send, then close without reading.
        TcpClient client(Sim().Address(), Sim().WebPort());
        ASSERT_TRUE(client.Send("PUT /config/mirado/timer.epl HTTP/1.1\r\nAuthorization: Basic " +
                                text::EncodeBase64("root:quenlaft") + "\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body));
    }
    // The client is already gone, so the log line is the sign that the upload has been handled.
    // Waiting here also keeps the two uploads in order.
    ASSERT_TRUE(Sim().WaitForLine("web PUT /config/mirado/timer.epl (" +
                                  std::to_string(body.size()) + " bytes)"));
    {
        // An upload cut short is refused, the file stays whole.
        TcpClient client(Sim().Address(), Sim().WebPort());
        // Promises 500 bytes, sends 20 and closes, so the simulator can notice the shortfall only
        // at the end of the connection.
        ASSERT_TRUE(client.Send("PUT /config/mirado/timer.epl HTTP/1.1\r\nAuthorization: Basic " +
                                text::EncodeBase64("root:quenlaft") +
                                "\r\nContent-Length: 500\r\n\r\n" + body.substr(0, 20)));
    }
    EXPECT_TRUE(Sim().WaitForLine("web PUT /config/mirado/timer.epl (20 bytes) [400]"));
    const std::string reply = Web("/config/mirado/timer.epl");
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), body);
}

TEST_F(WebService, FaultsSetAtRunTimeTakeEffect)
{
    StartSimulator();
    struct Case {
        std::string fault;
        std::function<void(const std::string& reply)> check;
    };
    // not-http and garbage are opposites: the first spoils the status line and keeps the content,
    // the second keeps the status line and spoils the content. truncate counts bytes of the body
    // and not of the headers, so 10 leaves exactly "<!-- 1:0:1".
    const Case cases[] = {
        {"close=1", [](const std::string& r) { EXPECT_EQ(r, ""); }},
        {"not-http=1",
         [](const std::string& r) {
             EXPECT_NE(r.rfind("HTTP", 0), 0u);
             EXPECT_NE(r.find("name:"), std::string::npos);
         }},
        {"garbage=1",
         [](const std::string& r) {
             EXPECT_EQ(r.rfind("HTTP/1.1 200 OK", 0), 0u);
             EXPECT_EQ(r.find("name:"), std::string::npos);
         }},
        {"truncate=10",
         [](const std::string& r) { EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), "<!-- 1:0:1"); }},
        {"reject-auth=1",
         [](const std::string& r) { EXPECT_EQ(r.rfind("HTTP/1.1 401 Unauthorized", 0), 0u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // clear drops the fault of the previous case; without it the faults would pile up. only=
        // limits the new one to a single path, which the request to another path below depends on.
        SetFault("clear&only=/cgi-bin/streaminfo&" + c.fault);
        c.check(Web("/cgi-bin/streaminfo"));
        // Other paths stay healthy.
        EXPECT_EQ(Web("/cgi-bin/currentService").rfind("HTTP/1.1 200 OK", 0), 0u);
    }
    // A fault name that isn't known is answered with an error and not silently ignored.
    EXPECT_NE(Control("/sim/fault?nonsense=1").find("400 Bad Request"), std::string::npos);
}

TEST_F(WebService, DelayedFirstByteFromTheCommandLine)
{
    StartSimulator(SyntheticMedia({"--fault", "delay=1500", "--fault", "only=/cgi-bin/"}));
    TcpClient client(Sim().Address(), Sim().WebPort());
    const auto start = Clock::now();
    ASSERT_TRUE(client.Send(WebRequest("/cgi-bin/streaminfo")));
    EXPECT_FALSE(client.ReadChunk(1000ms));  // nothing within the viewer's one second
    const auto reply = client.Read(1 << 20, 3000ms);
    // Measured from before the request was sent. The bound is 100 ms below the delay of 1500 ms to
    // allow for timer tolerance.
    EXPECT_GE(Clock::now() - start, 1400ms);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK", 0), 0u);
    // The control API is outside the fault's paths.
    const auto quick = Clock::now();
    EXPECT_NE(Control("/control/zapto").find("200 OK"), std::string::npos);
    EXPECT_LT(Clock::now() - quick, 1000ms);
}

TEST_F(WebService, ZapDelayAndRepliesLeftOpen)
{
    // The two settings are independent: the zap delay holds back the reply to a channel change,
    // and keep-open leaves control replies without a close.
    StartSimulator(SyntheticMedia(
        {"--zap-delay", "600", "--fault", "keep-open=1", "--fault", "only=/control/"}));
    TcpClient client(Sim().Address(), Sim().WebPort());
    ASSERT_TRUE(client.Send(ControlRequest("/control/zapto?2", Sim().Address())));
    EXPECT_FALSE(client.ReadChunk(300ms));  // still tuning
    const auto reply = client.ReadChunk(3000ms);
    // An empty chunk would be a close, so both conditions are needed to know that data came.
    ASSERT_TRUE(reply && !reply->empty());
    EXPECT_EQ(reply->rfind("HTTP/1.0 200 OK", 0), 0u) << *reply;
    // With neither a length nor a close, a client can't tell from the reply where it ends. That is
    // the situation this fault creates.
    EXPECT_EQ(reply->find("Content-Length"), std::string::npos) << *reply;
    EXPECT_EQ(reply->substr(reply->find("\r\n\r\n") + 4), "ok\n");
    EXPECT_FALSE(client.ReadChunk(300ms));  // neither more data nor a close
    // Other requests are not delayed; outside the fault's paths replies close as always.
    const auto quick = Clock::now();
    EXPECT_NE(Web("/cgi-bin/currentService").find("Content-Length"), std::string::npos);
    // The limit is below the zap delay of 600 ms, so a request held back by it would fail here.
    EXPECT_LT(Clock::now() - quick, 500ms);
}

TEST_F(WebService, StopsOnSigtermWithExitCodeZero)
{
    StartSimulator();
    EXPECT_EQ(Sim().Stop(), 0);
}

// Uses no fixture, because the program is expected to exit before it serves anything.
TEST(CommandLine, ErrorsGiveOneLineAndExitCodeTwo)
{
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--fault bogus=1", "mirado-sim: unknown fault 'bogus' (see --help)"},
        {"--fault delay=soon", "mirado-sim: fault delay: bad value 'soon' (expected MS)"},
        {"--config /nonexistent/sim.json", "mirado-sim: cannot read /nonexistent/sim.json"},
        {"--web-port 0", "--web-port"},
        {"--clock-start soon", "mirado-sim: --clock-start wants 90 kHz ticks"},
        {"--no-such-option", "--no-such-option"},
    };
    for (const auto& c : cases) {
        // The command goes through the shell, which splits the arguments and, by 2>&1, puts error
        // messages into the same pipe as normal output.
        FILE* pipe =
            popen((std::string(SATLYX_MIRADO_SIM_PATH) + " " + c.args + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        // The loop above reads to the end of the output first. pclose then waits for the process
        // and returns a wait status, from which WEXITSTATUS takes the exit code.
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.args;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.args << ": " << output;
    }
}

TEST_F(WebService, DefaultPortsWorkForRoot)
{
    // Checked before anything is started, since binding ports this low usually needs privileges.
    if (geteuid() != 0) GTEST_SKIP() << "ports 80 and 23 need root";
    SimulatorOptions options = SyntheticMedia();
    options.webPort = 80;
    options.streamPort = 31338;
    options.telnetPort = 23;
    StartSimulator(options);
    EXPECT_NE(Web("/cgi-bin/currentService").find("1:0:1:6dca:437:1:c00000:0:0:0:"),
              std::string::npos);
    // Connects to the literal port 23 and not to what Sim() reports, so the fixed port itself is
    // tested.
    TcpClient telnet(Sim().Address(), 23);
    EXPECT_TRUE(telnet.Connected());
}

}  // namespace
}  // namespace satlyx::sim::testing
