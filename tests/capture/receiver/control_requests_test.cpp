/*
 * Checks the text of the HTTP requests sent to a receiver's control interface, first the request
 * line alone and then the line with its header block. Both builders give an optional string, which
 * is empty when no acceptable request can be built. The comparisons are exact, so a change in a
 * single byte, including the line ends, fails.
 */
#include "capture/receiver/control_requests.h"

#include <gtest/gtest.h>

namespace satlyx::capture {
namespace {

TEST(ControlRequestLine, EveryRequestByteForByte)
{
    struct Case {
        ControlRequest kind;
        // Appears in the line only for Zap, where it may be negative, and CurrentEvent. The last
        // row passes 4294967295, which is 2^32 - 1 and would not fit a signed 32-bit type.
        int64_t number;
        // Only EventDetails puts this into the line.
        std::string_view text;
        std::string_view line;
    };
    const Case cases[] = {
        {ControlRequest::Zap, 12, "", "GET /control/zapto?12 HTTP/1.0\r\n"},
        {ControlRequest::Zap, -3, "", "GET /control/zapto?-3 HTTP/1.0\r\n"},
        {ControlRequest::CurrentChannel, 0, "", "GET /control/zapto HTTP/1.0\r\n"},
        {ControlRequest::Pids, 0, "", "GET /control/zapto?getpids HTTP/1.0\r\n"},
        {ControlRequest::StartPlayback, 0, "", "GET /control/zapto?startplayback HTTP/1.0\r\n"},
        {ControlRequest::StopSectionsDaemon, 0, "",
         "GET /control/zapto?stopsectionsd HTTP/1.0\r\n"},
        {ControlRequest::StopPlayback, 0, "", "GET /control/zapto?stopplayback HTTP/1.0\r\n"},
        {ControlRequest::StreamInfo, 0, "", "GET /control/info?streaminfo HTTP/1.0\r\n"},
        {ControlRequest::ChannelList, 0, "", "GET /control/channellist HTTP/1.0\r\n"},
        {ControlRequest::CurrentEvent, 4294967295, "", "GET /control/epg?4294967295 HTTP/1.0\r\n"},
        {ControlRequest::EventDetails, 0, "1a2b", "GET /control/epg?eventid=1a2b HTTP/1.0\r\n"},
        {ControlRequest::ModeTv, 0, "", "GET /control/setmode?tv HTTP/1.0\r\n"},
        {ControlRequest::ControlPanelTv, 0, "",
         "GET /cgi-bin/controlpanel.cgi?tvmode HTTP/1.0\r\n"},
        {ControlRequest::ModeRadio, 0, "", "GET /control/setmode?radio HTTP/1.0\r\n"},
        {ControlRequest::ControlPanelRadio, 0, "",
         "GET /cgi-bin/controlpanel.cgi?radiomode HTTP/1.0\r\n"},
        {ControlRequest::ModeStatus, 0, "", "GET /control/setmode?status HTTP/1.0\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlRequestLine(c.kind, c.number, c.text), c.line);
    }
}

// Space, CR and LF become %20, %0D and %0A, while the slash and colon pass through. Left as they
// are, the CR and LF would end the request line and start a header of their own. An identifier of
// 2000 characters gives no line at all rather than a shortened one.
TEST(ControlRequestLine, AnIdentifierCannotLeaveItsLine)
{
    EXPECT_EQ(ControlRequestLine(ControlRequest::EventDetails, 0, "1 HTTP/1.0\r\nX-Evil: 1"),
              "GET /control/epg?eventid=1%20HTTP/1.0%0D%0AX-Evil:%201 HTTP/1.0\r\n");
    EXPECT_EQ(ControlRequestLine(ControlRequest::EventDetails, 0, std::string(2000, 'a')),
              std::nullopt);
}

TEST(BuildControlRequest, LineThenHeaderBlockWithTheHost)
{
    EXPECT_EQ(BuildControlRequest(ControlRequest::Pids, "192.168.1.20"),
              "GET /control/zapto?getpids HTTP/1.0\r\n"
              "User-Agent: JZ\r\nHost: 192.168.1.20\r\nPragma: no-cache\r\n"
              "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n\r\n");
}

// Unlike an event identifier, a host is not escaped: a space, a tab, a line end or an empty name
// refuses the whole request.
TEST(BuildControlRequest, RefusesAHostThatWouldAddHeaderLines)
{
    for (std::string_view host : {"a\r\nX: y", "a b", "", "a\tb"}) {
        EXPECT_EQ(BuildControlRequest(ControlRequest::Pids, host), std::nullopt) << host;
    }
}

}  // namespace
}  // namespace satlyx::capture
