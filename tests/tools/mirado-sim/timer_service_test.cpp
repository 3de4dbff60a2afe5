// The receiver's timer file over the web interface: download, upload, reload, and uploads the
// receiver refuses (fault put-fail).

#include <gtest/gtest.h>

#include "common/text/base64.h"
#include "tests/tools/mirado-sim/sim_fixture.h"

namespace satlyx::sim::testing {
namespace {

class TimerService : public SimulatorTest {
   protected:
    // Returns the body alone: the 4 added to the position skip the empty line that ends the
    // headers. The status is checked first, so an error page is reported as such.
    std::string TimerFile()
    {
        const std::string reply = Web("/config/mirado/timer.epl");
        EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        return reply.substr(reply.find("\r\n\r\n") + 4);
    }
    // A PUT as the viewer sends it, with the receiver's answer.
    std::string Put(const std::string& body)
    {
        // Returns the whole reply with its status line, because the tests look at the status code.
        return Exchange(Sim().Address(), Sim().WebPort(),
                        "PUT /config/mirado/timer.epl HTTP/1.1\r\nAuthorization: Basic " +
                            text::EncodeBase64("root:quenlaft") + "\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body)
            .value_or("<no reply>");
    }
};

TEST_F(TimerService, UploadReplacesTheFileAndReloadsAreCounted)
{
    StartSimulator();
    const std::string before = TimerFile();
    EXPECT_NE(before.find("#EVENT_ID 6699\n#TYPE 44\n#TIME_BEGIN "), std::string::npos);
    const std::string after = before + "#SERVICE: 1:0:1:30:441:1:c00000:0:0:0:\r\n";
    EXPECT_EQ(Put(after).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // The download must equal the upload byte for byte, including the mix of line ends that the
    // appended line brings in.
    EXPECT_EQ(TimerFile(), after);
    EXPECT_NE(Web("/cgi-bin/reloadTimerList").find("200 OK"), std::string::npos);
    // One reload request gives a count of 1, so the upload before it did not count as a reload.
    EXPECT_NE(Sim().StateJson().find("\"timer_reloads\":1"), std::string::npos);
}

TEST_F(TimerService, RefusedUploadsChangeNothing)
{
    StartSimulator(SyntheticMedia({"--fault", "put-fail=500"}));
    const std::string before = TimerFile();
    EXPECT_EQ(Put("#TIME_BEGIN 1\r\n").rfind("HTTP/1.1 500 ", 0), 0u);
    // The body is still read and counted when the upload is refused: 13 characters and the line
    // end make 15 bytes.
    EXPECT_TRUE(Sim().WaitForLine("web PUT /config/mirado/timer.epl (15 bytes) [500]"));
    EXPECT_EQ(TimerFile(), before);

    // clear removes the 500 from the command line first, so that 403 is the one fault in force.
    SetFault("clear&put-fail=403");
    EXPECT_EQ(Put("x\r\n").rfind("HTTP/1.1 403 Forbidden", 0), 0u);
    EXPECT_EQ(TimerFile(), before);
    // Limited to other paths, the fault leaves the timer file alone.
    SetFault("clear&put-fail=403&only=/cgi-bin/");
    EXPECT_EQ(Put("x\r\n").rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_EQ(TimerFile(), "x\r\n");

    // 99 and 600 lie just outside the range of HTTP status codes, and the other two are not
    // numbers.
    for (const char* bad : {"put-fail=99", "put-fail=600", "put-fail=abc", "put-fail="})
        EXPECT_FALSE(Sim().SetFault(bad)) << bad;
}

}  // namespace
}  // namespace satlyx::sim::testing
