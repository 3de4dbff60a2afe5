/*
 * Checks CaptureFilter from outside, through its parameter codes and the Pause, Run and Stop
 * steps, with fakes standing in for the receiver and the stream. The filter's requests arrive at
 * the receiver fake as an ordered list of text lines and its stream starts at the streaming fake
 * as "video,audio host:port", so a test compares whole sequences. Failures are injected by setting
 * the fakes' result fields, and re-entrant calls by a handler that runs in the middle of a
 * request. Table tests build new fakes and a new filter per row, because recorded calls and
 * parameters would otherwise carry over. Towards the end a loopback peer replaces the receiver
 * fake in one test, and another runs a second thread.
 */
#include "capture/filter/capture_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/timeshift/timeshift_session.h"
#include "common/time/clock.h"
#include "tests/capture/support/fake_services.h"
#include "tests/capture/timeshift/memory_disk.h"
#include "tests/capture/support/loopback_peer.h"

namespace satlyx::capture {
namespace {

// A receiver that records every call as one line and answers from its fields.
class FakeReceiver final : public ReceiverAccess {
   public:
    CallResult RequestZap(std::string_view host, uint16_t port, int32_t channel) override
    {
        Note("zap " + std::to_string(channel), host, port);
        return zapResult;
    }
    CallResult RequestCurrentChannel(std::string_view host, uint16_t port,
                                     int32_t& channel) override
    {
        // A channel of 0 stands for "none": it is still written to the caller, but the request
        // reports failure.
        Note("currentchannel", host, port);
        channel = currentChannel;
        return OkOrFailed(channel != 0);
    }
    CallResult RequestPids(std::string_view host, uint16_t port, StreamPids& out) override
    {
        Note("getpids", host, port);
        // The PIDs are handed over whatever pidsResult says, so a test can combine any PIDs with
        // any result.
        out = pids;
        return pidsResult;
    }
    CallResult RequestStreamInfo(std::string_view host, uint16_t port, PictureInfo& out) override
    {
        Note("streaminfo", host, port);
        // Reset before the result is looked at, so a failed request hands back a default picture
        // instead of whatever the caller had in out.
        out = PictureInfo{};
        if (streamInfoResult == CallResult::Ok) out = picture;
        return streamInfoResult;
    }
    CallResult RequestPlaybackControl(std::string_view host, uint16_t port,
                                      PlaybackAction action) override
    {
        // Indexed by the numeric value of the action, so the order here must follow
        // PlaybackAction. A fourth action would read past the end of the array until its name is
        // added.
        const char* names[] = {"startplayback", "stopsectionsd", "stopplayback"};
        Note(names[static_cast<int>(action)], host, port);
        return playbackResult;
    }
    CallResult RequestChannelList(std::string_view host, uint16_t port) override
    {
        Note("channellist", host, port);
        // Emptied first, so that repeated requests still leave two entries and a last index of 1.
        table.Clear();
        table.Add(1, "Alpha");
        table.Add(2, "Beta");
        return CallResult::Ok;
    }
    int64_t LastChannelIndex() override { return table.LastIndex(); }
    bool ChannelEntry(int64_t index, std::string& name, uint64_t& number) override
    {
        // The range check has to come before the casts below: an index of -1 would otherwise
        // become a huge size_t.
        if (index < 0 || index > table.LastIndex()) return false;
        name = table.Name(static_cast<size_t>(index));
        number = table.Number(static_cast<size_t>(index));
        return true;
    }
    CallResult RequestCurrentEvent(std::string_view host, uint16_t port, uint32_t channel,
                                   std::string& line) override
    {
        // The channel number becomes part of the recorded line, which lets a test see which number
        // the filter took from its caller, for example "epg 3".
        Note("epg " + std::to_string(channel), host, port);
        line = "e 1 2 Tagesschau";
        return CallResult::Ok;
    }
    CallResult RequestEventDetails(std::string_view host, uint16_t port, std::string_view eventId,
                                   std::string& details) override
    {
        Note("eventid " + std::string(eventId), host, port);
        details = "Nachrichten";
        return CallResult::Ok;
    }
    CallResult RequestModeSwitch(std::string_view host, uint16_t port, bool tv) override
    {
        Note(tv ? "setmode tv" : "setmode radio", host, port);
        return CallResult::Ok;
    }
    CallResult RequestModeStatus(std::string_view host, uint16_t port, ReceiverMode& out) override
    {
        Note("setmode status", host, port);
        out = mode;
        return CallResult::Ok;
    }
    int ProbePort(std::string_view host, uint16_t port) override
    {
        Note("probe", host, port);
        return probeResult;
    }
    CallResult RunTelnetSession(std::string_view command, std::string_view login,
                                std::string_view password, std::string_view host,
                                uint16_t port) override
    {
        // Login, password and command all go into one line, so a comparison of calls also covers
        // the credentials used. The first word stays "telnet", which the tests rely on when they
        // look for a session without caring about its command.
        Note("telnet " + std::string(login) + "/" + std::string(password) + " " +
                 std::string(command),
             host, port);
        return telnetResult;
    }

    // The common path of the fake's requests. The line is stored before the handler runs, and the
    // callers read their answer fields after this returns, so a handler finds the current call in
    // the list and may still change its answer. A handler may also call the filter again and add
    // lines: what refers to the caller's string, not to an element of calls, so a growing vector
    // does not invalidate it.
    void Note(const std::string& what, std::string_view host, uint16_t port)
    {
        calls.push_back(what);
        lastHost = host;
        lastPort = port;
        // What a caller's message handler does while the request waits for the receiver.
        if (onCall) onCall(what);
    }

    // Empty by default, which Note tests for before calling. A test that leaves a handler set gets
    // it again on later requests.
    std::function<void(const std::string&)> onCall;

    std::vector<std::string> calls;
    std::string lastHost;
    uint16_t lastPort = 0;
    // In decimal 511 and 512, the "511,512" that the start tests expect when the PIDs come from
    // the receiver.
    StreamPids pids{0x1FF, 0x200};
    PictureInfo picture{720, 576, 0};
    ChannelTable table;
    ReceiverMode mode = ReceiverMode::Tv;
    int32_t currentChannel = 5;
    // 0 makes code 5 read 1. With -1 code 5 fails as HelperFailed, and code 20 fails without
    // opening a telnet session.
    int probeResult = 0;
    CallResult zapResult = CallResult::Ok;
    CallResult pidsResult = CallResult::Ok;
    CallResult streamInfoResult = CallResult::Ok;
    CallResult playbackResult = CallResult::Ok;
    CallResult telnetResult = CallResult::Ok;
};

// Stands in for the stream: it opens no connection, but keeps a line for a start, a count of the
// stops and the flags the filter passes on. Status exists only between a successful start and the
// next stop, unless a test sets it directly, and that is what the sync state and bitrate codes
// depend on.
class FakeStreaming final : public StreamService {
   public:
    CallResult StartStreaming(int32_t video, int32_t audio, std::string_view host,
                              uint16_t port) override
    {
        // The blank between the PIDs and the address is the separator at which StartedPids cuts
        // the line. The line is stored even when the start is set to fail.
        starts.push_back(std::to_string(video) + "," + std::to_string(audio) + " " +
                         std::string(host) + ":" + std::to_string(port));
        // A failed start leaves the status as it was, so after a first failed attempt there is
        // still none.
        if (startResult == CallResult::Ok) status = PipelineStatus{};
        return startResult;
    }
    void StopStreaming() override
    {
        // Counted even when nothing is streaming, so a test can tell one stop from two.
        ++stops;
        status.reset();
    }
    void SetUdpMode(bool udp) override { udpMode = udp; }
    bool UdpMode() const override { return udpMode; }
    void SetProgramStreamConnected(bool connected) override { programStream = connected; }
    void SetAudioMarkerSeen(int32_t seen) override { markerSeen = seen; }
    int32_t AudioMarkerSeen() const override { return markerSeen; }
    void SetAudioMarkerEvent(uint64_t handle) override { markerEvent = handle; }
    std::optional<PipelineStatus> Status() const override { return status; }
    // Time comes from nowMs, which the test sets itself, so the computed rates do not depend on
    // how long the test takes.
    std::optional<Bitrates> QueryBitrates() override { return statistics.QueryBitrates(nowMs); }

    std::vector<std::string> starts;
    int stops = 0;
    bool udpMode = true;
    bool programStream = false;
    // This and the event handle below begin at values that differ from what the filter writes. A 0
    // read later therefore proves a write: the constructor clears the handle, and a start clears
    // the marker.
    int32_t markerSeen = 7;
    uint64_t markerEvent = 9;
    std::optional<PipelineStatus> status;
    CallResult startResult = CallResult::Ok;
    StreamStatistics statistics;
    uint32_t nowMs = 0;
};

// Parameter values are 64-bit integers, so text is passed as its address. The text has to live
// only until SetParameter returns, since the filter takes a copy.
int64_t Pointer(const void* p)
{
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p));
}

// The flags stand for the program stream, video elementary and audio elementary pins, in that
// order.
const PinConnections kProgramStream{true, false, false};

// Starts filter without telnet and with parameter 19 set to forced: the start's result and the
// PIDs streamed ("video,audio").
std::pair<CallResult, std::vector<std::string>> StartedPids(CaptureFilter& filter,
                                                            const FakeStreaming& stream,
                                                            int64_t forced,
                                                            const PinConnections& pins)
{
    // Parameter 18 set to 1 leaves out the telnet session, so the calls consist of control
    // requests alone.
    filter.SetParameter(18, 1);
    filter.SetParameter(19, forced);
    const CallResult result = filter.Pause(pins, [] { return CallResult::Ok; });
    std::vector<std::string> pids;
    for (const auto& s : stream.starts) pids.push_back(s.substr(0, s.find(' ')));
    return {result, pids};
}

// A filter with fakes of its own, for one row of a table.
struct FreshFilter {
    // The filter is declared after the two fakes, so it is built once they exist and destroyed
    // before them. Moving it up would hand its constructor objects that are not built yet. The
    // services are shared with the fixture and so are not fresh per row.
    explicit FreshFilter(PlatformServices& services) : filter(receiver, streaming, services) {}
    FakeReceiver receiver;
    FakeStreaming streaming;
    CaptureFilter filter;
};

// GoogleTest builds a new fixture for each TEST_F, so parameters, recorded calls and the filter's
// state do not pass from one test to the next. The helpers supply the framework's part of a state
// change as a callback, which the filter runs at a point of its own choosing.
class CaptureFilterTest : public ::testing::Test {
   protected:
    CallResult Start(const PinConnections& pins = kProgramStream)
    {
        return filter.Pause(pins, [this] {
            // Counts how often the filter passed the pause on to the framework. A start step that
            // fails must leave this at 0.
            ++basePauses;
            return CallResult::Ok;
        });
    }
    CallResult RunIt()
    {
        return filter.Run([] { return CallResult::Ok; });
    }
    CallResult StopIt(CallResult baseResult = CallResult::Ok)
    {
        return filter.Stop([this, baseResult] {
            // Written into the receiver's list on purpose: the framework's stop and the receiver's
            // requests then share one sequence, and their relative order can be checked.
            calls().push_back("base stop");
            return baseResult;
        });
    }
    std::vector<std::string>& calls() { return receiver.calls; }
    int64_t Get(int64_t code)
    {
        // Begins at a value no test expects, so an output the filter left alone is noticed. The
        // second output is passed as well because some codes refuse a null one. The check is an
        // EXPECT because an ASSERT cannot be used in a function that returns a value.
        int64_t out1 = -99;
        int64_t out2 = -99;
        EXPECT_EQ(filter.GetParameter(code, &out1, &out2), CallResult::Ok) << code;
        return out1;
    }
    std::string GetText(int64_t code)
    {
        // Room for the longest text, 263 characters and the terminator. The fill of 'z' makes sure
        // that the terminator found afterwards was written by the filter and was not there by
        // chance.
        char text[264];
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(filter.GetParameter(code, text, nullptr), CallResult::Ok);
        return text;
    }

    FakeReceiver receiver;
    FakeStreaming streaming;
    testing::VirtualClockServices services;
    // Declared after the fakes and the services it is built from, since members are constructed in
    // the order of their declaration.
    CaptureFilter filter{receiver, streaming, services};
    int basePauses = 0;
};

TEST_F(CaptureFilterTest, DefaultsOfANewFilter)
{
    EXPECT_EQ(GetText(1), "192.168.1.20");
    EXPECT_EQ(GetText(2), "root");
    EXPECT_EQ(GetText(3), "plim7");
    EXPECT_EQ(Get(4), 1);
    EXPECT_EQ(Get(18), 0);
    EXPECT_EQ(Get(21), 0);
    EXPECT_EQ(Get(24), 0);
    EXPECT_EQ(streaming.markerEvent, 0u);
    EXPECT_EQ(filter.PictureWidth(), 0);
    EXPECT_EQ(filter.PictureHeight(), 0);
    EXPECT_EQ(filter.Aspect4by3(), 1);
    // A new filter already counts the receiver's playback as something to restore, so a stop
    // without any start sends the playback request. Only a start that finds no usable PID is seen
    // to clear this.
    EXPECT_EQ(filter.RestorePlayback(), 1);
    EXPECT_EQ(filter.WebPort(), 80);
    EXPECT_EQ(filter.State(), FilterState::Stopped);
}

TEST_F(CaptureFilterTest, DefaultsComeFromTheSettingsGiven)
{
    CaptureFilterDefaults defaults;
    defaults.password = "geheim";
    // A second filter beside the fixture's own. Only the password differs from the built-in
    // settings, which shows that the constructor's settings reach the parameters.
    CaptureFilter configured(receiver, streaming, services, defaults);
    char text[264];
    ASSERT_EQ(configured.GetParameter(3, text, nullptr), CallResult::Ok);
    EXPECT_STREQ(text, "geheim");
}

TEST_F(CaptureFilterTest, InvalidCodesFailInBothDirections)
{
    int64_t out1 = 0;
    int64_t out2 = 0;
    // The last code has 1, a valid code, in its lower half and must still fail, so codes are
    // compared in their full 64 bits. Code 26 fails here because this filter was given no
    // timeshift session.
    for (int64_t code : {int64_t{0}, int64_t{26}, int64_t{-1}, (int64_t{1} << 32) | 1}) {
        EXPECT_EQ(filter.SetParameter(code, 1), CallResult::Failed) << code;
        EXPECT_EQ(filter.GetParameter(code, &out1, &out2), CallResult::Failed) << code;
    }
    // Codes that cannot be written, followed below by those that cannot be read. 10 and 11 are in
    // both lists and so serve neither direction. The empty call list at the end shows that a
    // refusal comes before any request.
    for (int64_t code : {5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) {
        EXPECT_EQ(filter.SetParameter(code, 1), CallResult::Failed) << code;
    }
    for (int64_t code : {7, 10, 11, 20, 22, 25}) {
        EXPECT_EQ(filter.GetParameter(code, &out1, &out2), CallResult::Failed) << code;
    }
    EXPECT_TRUE(calls().empty());
}

// The timeshift codes before any stream: only the minutes take; the controls fail while nothing
// is kept, and nothing asks the receiver.
TEST_F(CaptureFilterTest, TimeshiftCodesWhileNothingIsKept)
{
    test::MemoryDisk disk;
    ManualClock clock;
    TimeshiftSession timeshift(disk, clock);
    // Without this the timeshift codes have nothing to act on, and 26 fails in both directions.
    filter.SetTimeshift(&timeshift);
    EXPECT_EQ(Get(26), 0);
    EXPECT_EQ(filter.SetParameter(26, 30), CallResult::Ok);
    EXPECT_EQ(Get(26), 30);
    EXPECT_EQ(timeshift.Minutes(), 30u);
    // One below zero and one past a day, 24 * 60 + 1 = 1441 minutes. A refused value must leave
    // the earlier 30 in place, which is read again after the loop.
    for (int64_t minutes : {int64_t{-1}, int64_t{24 * 60 + 1}}) {
        EXPECT_EQ(filter.SetParameter(26, minutes), CallResult::Failed) << minutes;
    }
    EXPECT_EQ(Get(26), 30);

    int64_t behind = -99;
    int64_t kept = -99;
    ASSERT_EQ(filter.GetParameter(27, &behind, &kept), CallResult::Ok);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(filter.SetParameter(28, -30000), CallResult::Failed);
    EXPECT_EQ(filter.SetParameter(29, 0), CallResult::Failed);
    const char* path = "/rec/a.mpg";
    EXPECT_EQ(filter.SetParameter(30, reinterpret_cast<intptr_t>(path)), CallResult::Failed);
    // A null path is reported as such even while nothing is kept, so the pointer is checked ahead
    // of the timeshift state. Code 31 below differs from the controls before it: it succeeds with
    // nothing to act on.
    EXPECT_EQ(filter.SetParameter(30, 0), CallResult::NullPointer);
    EXPECT_EQ(filter.SetParameter(31, 0), CallResult::Ok);
    EXPECT_EQ(Get(32), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(CaptureFilterTest, NullPointersAreRefused)
{
    int64_t out = 0;
    // The range includes code 0 and codes that can only be written. They report NullPointer too,
    // so the check of the first output comes before the code is looked at.
    for (int64_t code = 0; code <= 26; ++code) {
        EXPECT_EQ(filter.GetParameter(code, nullptr, &out), CallResult::NullPointer) << code;
    }
    // These codes use the second pointer as well, for a second value, a text or an index, and
    // refuse the call before any request goes out.
    for (int64_t code : {6, 9, 14, 15, 17, 19}) {
        EXPECT_EQ(filter.GetParameter(code, &out, nullptr), CallResult::NullPointer) << code;
    }
    // For the three texts a value of 0 is a null address. The web port, code 25, answers a 0 in
    // the same way although it is a number.
    for (int64_t code : {1, 2, 3, 25}) {
        EXPECT_EQ(filter.SetParameter(code, 0), CallResult::NullPointer) << code;
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(CaptureFilterTest, TextParametersAreCopiedAndCutTo263Characters)
{
    for (int64_t code : {1, 2, 3}) {
        std::string text = "wert" + std::to_string(code);
        ASSERT_EQ(filter.SetParameter(code, Pointer(text.c_str())), CallResult::Ok);
        text[0] = 'X';  // the filter keeps its own copy
        EXPECT_EQ(GetText(code), "wert" + std::to_string(code));
    }
    // 400 characters go in and 263 come back, which with the terminator fill the 264 bytes a
    // caller provides.
    std::string longHost(400, 'h');
    ASSERT_EQ(filter.SetParameter(1, Pointer(longHost.c_str())), CallResult::Ok);
    EXPECT_EQ(GetText(1), std::string(263, 'h'));
}

TEST_F(CaptureFilterTest, IntegerParametersTakeTheLowHalfAndReadBackSignExtended)
{
    struct Case {
        int64_t code;
        int64_t value;
        int64_t readBack;
    };
    // The upper half of the value is dropped: 5 in the upper half with 1 in the lower reads back
    // as 1. The lower half is then widened as a signed number, so 0xFFFFFFFF reads back as -1.
    const Case cases[] = {
        {4, 0, 0},           {4, (int64_t{5} << 32) | 1, 1},
        {4, 0xFFFFFFFF, -1}, {18, 1, 1},
        {21, 1, 1},          {21, 0, 0},
        {24, 1, 1},          {24, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(filter.SetParameter(c.code, c.value), CallResult::Ok);
        EXPECT_EQ(Get(c.code), c.readBack) << c.code << " " << c.value;
    }
    // Code 22 cannot be read back, so the value is looked up where the filter passes it on, in the
    // streaming fake.
    ASSERT_EQ(filter.SetParameter(22, 0x1234), CallResult::Ok);
    EXPECT_EQ(streaming.markerEvent, 0x1234u);
}

TEST_F(CaptureFilterTest, WebPortUsesTheLowerSixteenBits)
{
    // 65616 is 65536 + 80, so its lower sixteen bits are 80. The read of code 13 that follows is
    // there to cause a request, from which the port used is taken.
    ASSERT_EQ(filter.SetParameter(25, 65616), CallResult::Ok);
    Get(13);
    EXPECT_EQ(receiver.lastPort, 80);
}

TEST_F(CaptureFilterTest, ForcedPidsHoldForOneStartOnly)
{
    // One value carries both PIDs, video in the upper half and audio in the lower. Reading gives
    // them back separately, audio in the first output and video in the second.
    ASSERT_EQ(filter.SetParameter(19, (int64_t{0x1FF} << 32) + 0x200), CallResult::Ok);
    int64_t audio = 0;
    int64_t video = 0;
    ASSERT_EQ(filter.GetParameter(19, &audio, &video), CallResult::Ok);
    EXPECT_EQ(audio, 0x200);
    EXPECT_EQ(video, 0x1FF);
    ASSERT_EQ(filter.SetParameter(18, 1), CallResult::Ok);
    // Different from the forced pair, so PIDs taken from the receiver would show up as "101,102".
    // The call list also proves that getpids was not sent at all.
    receiver.pids = {0x65, 0x66};
    ASSERT_EQ(Start(), CallResult::Ok);
    EXPECT_EQ(streaming.starts, std::vector<std::string>{"511,512 192.168.1.20:31338"});
    EXPECT_EQ(calls(), std::vector<std::string>{"stopplayback"});
    StopIt();
    ASSERT_EQ(filter.GetParameter(19, &audio, &video), CallResult::Ok);
    EXPECT_EQ(audio, 0);
    EXPECT_EQ(video, 0);
}

TEST_F(CaptureFilterTest, StartStepChoosesPidsByPinConnections)
{
    struct Case {
        std::string name;
        int64_t forced;  // parameter 19 before the start
        PinConnections pins;
        CallResult result;
        std::vector<std::string> starts;
    };
    // A forced value counts only when both halves are usable: 0x300 alone leaves the video half at
    // 0, so the receiver is asked and its pair is streamed. With one elementary pin connected the
    // other PID is passed as 0, as in "511,0".
    const Case cases[] = {
        {"program stream", 0, {true, false, false}, CallResult::Ok, {"511,512"}},
        {"one forced pid asks the receiver",
         0x300,
         {true, false, false},
         CallResult::Ok,
         {"511,512"}},
        {"video elementary only", 0, {false, true, false}, CallResult::Ok, {"511,0"}},
        {"audio elementary only", 0, {false, false, true}, CallResult::Ok, {"0,512"}},
        {"only the synthetic pins", 0, {false, false, false}, CallResult::Failed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFilter fresh(services);
        const auto [result, pids] = StartedPids(fresh.filter, fresh.streaming, c.forced, c.pins);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(pids, c.starts);
        EXPECT_EQ(fresh.receiver.calls.front(), "getpids");
        EXPECT_EQ(fresh.filter.PinsConnected().programStream, c.pins.programStream);
        EXPECT_EQ(fresh.streaming.programStream, c.pins.programStream);
    }
}

// A packet identifier outside 1..0x1FFE, from the receiver or forced, is no stream.
TEST_F(CaptureFilterTest, PidsOutOfRangeCountAsNone)
{
    struct Case {
        std::string name;
        StreamPids fromReceiver;
        int64_t forced;
        PinConnections pins;
        CallResult result;
        std::vector<std::string> starts;
        bool askedReceiver;
    };
    const PinConnections videoOnly{false, true, false};
    const PinConnections audioOnly{false, false, true};
    // Valid PIDs run from 1 to 0x1FFE, 8190 in decimal, and both ends are tried from either
    // source. A missing PID gives Unsupported with the program stream pin, which needs both, but
    // Failed with a lone elementary pin. The third value of the receiver's answer separates an
    // error reply, which is Refused, from no reply. An unusable forced PID does not end the start;
    // it sends the filter to the receiver instead.
    const Case cases[] = {
        {"receiver's -1 video with the PS pin", {-1, 0x200}, 0, kProgramStream,
         CallResult::Unsupported, {}, true},
        {"receiver's null pid", {0x1FFF, 0x200}, 0, videoOnly, CallResult::Failed, {}, true},
        {"receiver answers the PIDs with an error: refused", {0, 0, true}, 0, kProgramStream,
         CallResult::Refused, {}, true},
        {"no answer in time: not a refusal", {0, 0, false}, 0, kProgramStream,
         CallResult::Failed, {}, true},
        {"receiver's pid past 13 bits", {0x1FF, 0x2000}, 0, audioOnly, CallResult::Failed, {},
         true},
        {"the edges", {0x1FFE, 1}, 0, kProgramStream, CallResult::Ok, {"8190,1"}, true},
        {"forced video above 0x7FFFFFFF asks the receiver", {0x1FF, 0x200},
         (int64_t{0x80000001} << 32) + 0x300, kProgramStream, CallResult::Ok, {"511,512"}, true},
        {"forced null audio asks the receiver", {0x1FF, 0x200}, (int64_t{0x300} << 32) + 0x1FFF,
         kProgramStream, CallResult::Ok, {"511,512"}, true},
        {"forced edges", {0x1FF, 0x200}, (int64_t{0x1FFE} << 32) + 1, kProgramStream,
         CallResult::Ok, {"8190,1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFilter fresh(services);
        fresh.receiver.pids = c.fromReceiver;
        const auto [result, pids] = StartedPids(fresh.filter, fresh.streaming, c.forced, c.pins);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(pids, c.starts);
        // When getpids is sent it is the first request of a start, so looking at the front of the
        // list is enough. The list is tested for being empty before front is called.
        EXPECT_EQ(!fresh.receiver.calls.empty() && fresh.receiver.calls.front() == "getpids",
                  c.askedReceiver);
    }
}

TEST_F(CaptureFilterTest, NoUsablePidAbortsAndTheStopLeavesThePlaybackAlone)
{
    ASSERT_EQ(Start({false, false, false}), CallResult::Failed);
    EXPECT_EQ(services.DebugLines(), std::vector<std::string>{"No valid pid(s), ABORTED !\n"});
    // The start gave up before it touched the receiver's playback, so there is nothing to restore.
    // The stop below therefore sends no startplayback, unlike a stop on a new filter.
    EXPECT_EQ(filter.RestorePlayback(), 0);
    EXPECT_EQ(filter.State(), FilterState::Stopped);
    EXPECT_EQ(basePauses, 0);
    calls().clear();
    ASSERT_EQ(filter.SetParameter(18, 1), CallResult::Ok);
    StopIt();
    EXPECT_EQ(calls(), std::vector<std::string>{"base stop"});
}

TEST_F(CaptureFilterTest, StartStepPreparesTheReceiverInOrder)
{
    ASSERT_EQ(Start(), CallResult::Ok);
    // The PIDs are asked for before playback is stopped, so a failure to get them leaves the
    // receiver as it was. The telnet session follows the playback request, and streaming starts
    // after it.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "getpids", "stopplayback",
                           "telnet root/plim7 killall -9 sectionsd;killall -HUP controld"}));
    // The fake keeps the port of the latest call, here the telnet session.
    EXPECT_EQ(receiver.lastPort, 23);
    EXPECT_EQ(services.DebugLines(), std::vector<std::string>{"VPID:511, APID:512\n"});
    EXPECT_EQ(streaming.starts, std::vector<std::string>{"511,512 192.168.1.20:31338"});
    EXPECT_EQ(basePauses, 1);
    EXPECT_EQ(filter.State(), FilterState::Paused);
    EXPECT_EQ(streaming.markerSeen, 0);

    // Paused and running only forward to the framework.
    ASSERT_EQ(RunIt(), CallResult::Ok);
    // Pausing a running filter reaches the framework a second time but starts no second stream:
    // the start step belongs to leaving the stopped state.
    ASSERT_EQ(Start(), CallResult::Ok);
    EXPECT_EQ(basePauses, 2);
    EXPECT_EQ(streaming.starts.size(), 1u);
}

TEST_F(CaptureFilterTest, StopSectionsDaemonWhenPlaybackIsNotToBeStopped)
{
    // With parameter 4 at 0 the playback stays on and the request to stop sectionsd takes the
    // place of stopplayback, at the same point of the sequence.
    filter.SetParameter(4, 0);
    filter.SetParameter(18, 1);
    ASSERT_EQ(Start(), CallResult::Ok);
    EXPECT_EQ(calls(), (std::vector<std::string>{"getpids", "stopsectionsd"}));
}

TEST_F(CaptureFilterTest, AFailingStartStepStopsThereAndStaysStopped)
{
    struct Case {
        std::string name;
        std::function<void(FakeReceiver&, FakeStreaming&)> breakIt;
        std::vector<std::string> calls;
        CallResult result;
    };
    // Each row lets one step fail, in the order in which the steps run, so the expected list grows
    // by one request per row. The streaming row has the same requests as the telnet row, since the
    // connection to the stream port is not a receiver request.
    const Case cases[] = {
        {"pids",
         [](FakeReceiver& r, FakeStreaming&) { r.pidsResult = CallResult::Failed; },
         {"getpids"},
         CallResult::Failed},
        {"playback",
         [](FakeReceiver& r, FakeStreaming&) { r.playbackResult = CallResult::Failed; },
         {"getpids", "stopplayback"},
         CallResult::Failed},
        {"telnet",
         [](FakeReceiver& r, FakeStreaming&) { r.telnetResult = CallResult::Failed; },
         {"getpids", "stopplayback", "telnet"},
         CallResult::Failed},
        // The control API answered, the stream port did not take the connection.
        {"streaming",
         [](FakeReceiver&, FakeStreaming& s) { s.startResult = CallResult::Failed; },
         {"getpids", "stopplayback", "telnet"},
         CallResult::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFilter fresh(services);
        c.breakIt(fresh.receiver, fresh.streaming);
        bool basePaused = false;
        EXPECT_EQ(fresh.filter.Pause(kProgramStream,
                                     [&] {
                                         basePaused = true;
                                         return CallResult::Ok;
                                     }),
                  c.result);
        // The telnet entry also holds credentials and a command, so each call is cut to its first
        // word before the comparison.
        std::vector<std::string> steps;
        for (const auto& call : fresh.receiver.calls) {
            steps.push_back(call.substr(0, call.find(' ')));
        }
        EXPECT_EQ(steps, c.calls);
        EXPECT_FALSE(basePaused);
        EXPECT_EQ(fresh.filter.State(), FilterState::Stopped);
        // A failed start does not undo its own requests, as the lists above show. The flag stays
        // 1, so a later stop still asks for the playback to be started again.
        EXPECT_EQ(fresh.filter.RestorePlayback(), 1);
    }
}

TEST_F(CaptureFilterTest, StopStepRestoresTheReceiver)
{
    ASSERT_EQ(Start(), CallResult::Ok);
    calls().clear();
    // Set after the start, so that the session of the start succeeds and the one of the stop
    // fails. The failure must not cut the stop short: the stream is stopped and the state is
    // Stopped all the same.
    receiver.telnetResult = CallResult::Failed;
    streaming.markerSeen = 1;
    EXPECT_EQ(StopIt(), CallResult::Failed);  // the telnet session's result
    EXPECT_EQ(calls(), (std::vector<std::string>{"base stop", "startplayback",
                                                 "telnet root/plim7 /bin/sectionsd"}));
    EXPECT_EQ(streaming.stops, 1);
    EXPECT_EQ(streaming.markerSeen, 0);
    EXPECT_EQ(filter.State(), FilterState::Stopped);

    // Without the telnet session the framework's result is returned.
    filter.SetParameter(18, 1);
    calls().clear();
    EXPECT_EQ(StopIt(CallResult::Unexpected), CallResult::Unexpected);
    EXPECT_EQ(calls(), (std::vector<std::string>{"base stop", "startplayback"}));
}

// The stop reports its first failure, the framework's before the telnet session's, and whether
// the telnet session runs is decided once, when the stop begins: a handler that changes the
// flag while the playback request waits changes neither.
TEST_F(CaptureFilterTest, StopReportsTheFirstFailureAndReadsTheSkipFlagOnce)
{
    struct Case {
        std::string name;
        int skip;
        int skipSetDuringTheStop;
        CallResult base;
        CallResult telnet;
        CallResult result;
        bool telnetRan;
    };
    const Case cases[] = {
        {"framework fails", 0, 0, CallResult::Unexpected, CallResult::Ok,
         CallResult::Unexpected, true},
        {"telnet fails", 0, 0, CallResult::Ok, CallResult::Failed, CallResult::Failed, true},
        {"both fail", 0, 0, CallResult::Unexpected, CallResult::Failed, CallResult::Unexpected,
         true},
        {"framework fails, no telnet", 1, 1, CallResult::Unexpected, CallResult::Ok,
         CallResult::Unexpected, false},
        {"skip set while the stop waits", 0, 1, CallResult::Ok, CallResult::Failed,
         CallResult::Failed, true},
        {"skip cleared while the stop waits", 1, 0, CallResult::Ok, CallResult::Failed,
         CallResult::Ok, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFilter fresh(services);
        fresh.receiver.telnetResult = c.telnet;
        CaptureFilter& f = fresh.filter;
        f.SetParameter(18, c.skip);
        // Changes the flag in the middle of the stop, at the playback request, which comes after
        // the decision about telnet and before the session itself. With skip 0 changed to 1 the
        // session still runs; with 1 changed to 0 it still does not.
        fresh.receiver.onCall = [&](const std::string& what) {
            if (what == "startplayback") f.SetParameter(18, c.skipSetDuringTheStop);
        };
        // No start is needed first: a new filter has its playback flag set, so the stop sends the
        // request the handler waits for.
        EXPECT_EQ(f.Stop([&] { return c.base; }), c.result);
        bool telnetRan = false;
        // rfind with position 0 can match only at the beginning, which makes it a test for the
        // prefix.
        for (const auto& call : fresh.receiver.calls) telnetRan |= call.rfind("telnet", 0) == 0;
        EXPECT_EQ(telnetRan, c.telnetRan);
    }
}

TEST_F(CaptureFilterTest, StopWithoutStartAsksForThePlayback)
{
    filter.SetParameter(18, 1);
    StopIt();
    EXPECT_EQ(calls(), (std::vector<std::string>{"base stop", "startplayback"}));
}

TEST_F(CaptureFilterTest, SyncStateWord)
{
    int64_t out1 = -5;
    int64_t out2 = -5;
    ASSERT_EQ(filter.GetParameter(12, &out1, &out2), CallResult::Ok);
    EXPECT_EQ(out1, 0);
    // Without a pipeline the second output is not written, so a caller keeps its own value there,
    // here -5.
    EXPECT_EQ(out2, -5);  // no pipeline: untouched

    struct Case {
        bool waiting, videoSeen, audioSeen;
        int64_t word;
    };
    // Bit 0x01 says that the pipeline is waiting; 0x80 is added while video has not been seen and
    // 0x40 while audio has not. Waiting for both gives 0x80 + 0x40 + 0x01 = 0xC1. When it is not
    // waiting the word is 0, whatever the other two flags say.
    const Case cases[] = {
        {false, true, true, 0x00}, {false, false, false, 0x00}, {true, true, true, 0x01},
        {true, false, true, 0x81}, {true, true, false, 0x41},   {true, false, false, 0xC1},
    };
    filter.SetParameter(18, 1);
    ASSERT_EQ(Start(), CallResult::Ok);
    for (const auto& c : cases) {
        // The 3 is the resync count and 48000 the value read through code 16 further down.
        streaming.status = PipelineStatus{c.waiting, c.videoSeen, c.audioSeen, 3, 48000};
        ASSERT_EQ(filter.GetParameter(12, &out1, &out2), CallResult::Ok);
        EXPECT_EQ(out2, c.word);
        EXPECT_EQ(out1, 0);  // paused, not running
    }
    // Unlike codes 14 and 15, this one accepts a null second output.
    ASSERT_EQ(filter.GetParameter(12, &out1, nullptr), CallResult::Ok);
    ASSERT_EQ(RunIt(), CallResult::Ok);
    ASSERT_EQ(filter.GetParameter(12, &out1, &out2), CallResult::Ok);
    // While running, a count of 3 reads as 2, one less than the pipeline's own. A count of 0 reads
    // as 0 and not as -1, which the end of the test checks. While paused the output is 0
    // regardless of the count.
    EXPECT_EQ(out1, 2);
    EXPECT_EQ(Get(16), 48000);
    streaming.status->resyncCount = 0;
    ASSERT_EQ(filter.GetParameter(12, &out1, &out2), CallResult::Ok);
    EXPECT_EQ(out1, 0);
}

TEST_F(CaptureFilterTest, BitratesWhileRunning)
{
    int64_t audio = -5;
    int64_t video = -5;
    ASSERT_EQ(filter.GetParameter(14, &audio, &video), CallResult::Ok);
    EXPECT_EQ(audio, 0);
    EXPECT_EQ(video, 0);

    filter.SetParameter(18, 1);
    ASSERT_EQ(Start(), CallResult::Ok);
    ASSERT_EQ(RunIt(), CallResult::Ok);
    // Sets the start of the measured interval to 1000 ms. With nowMs at 2000 one second has
    // passed, so 500000 video bytes give 500000 * 8 = 4000000 bits per second and 24000 audio
    // bytes give 192000.
    streaming.statistics.Reset(1000);
    streaming.statistics.AddVideoBytes(500000);
    streaming.statistics.AddAudioBytes(24000);
    streaming.nowMs = 2000;
    ASSERT_EQ(filter.GetParameter(14, &audio, &video), CallResult::Ok);
    EXPECT_EQ(audio, 192000);
    EXPECT_EQ(video, 4000000);
    // Within the same millisecond the caller's values stay.
    audio = video = -5;
    // No time has passed since the previous query, so there is no interval to compute a rate from.
    // The call still succeeds.
    ASSERT_EQ(filter.GetParameter(14, &audio, &video), CallResult::Ok);
    EXPECT_EQ(audio, -5);
    EXPECT_EQ(video, -5);
}

TEST_F(CaptureFilterTest, ReceiverQueries)
{
    // Aspect ratio and picture size refresh the picture fields.
    EXPECT_EQ(Get(13), 0);
    int64_t width = 0;
    int64_t height = 0;
    ASSERT_EQ(filter.GetParameter(15, &width, &height), CallResult::Ok);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(filter.PictureWidth(), 720);
    receiver.streamInfoResult = CallResult::Failed;
    // The same failed request shows differently by code: the aspect ratio reads -1, while the
    // picture size reads 0 by 0. Both calls return Ok, so a caller has to look at the values.
    EXPECT_EQ(Get(13), -1);
    ASSERT_EQ(filter.GetParameter(15, &width, &height), CallResult::Ok);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    // The current channel fills only the lower half of out1.
    int64_t channel = int64_t{0x7} << 32;
    ASSERT_EQ(filter.GetParameter(8, &channel, nullptr), CallResult::Ok);
    EXPECT_EQ(channel, (int64_t{0x7} << 32) | 5);
    receiver.currentChannel = 0;
    EXPECT_EQ(filter.GetParameter(8, &channel, nullptr), CallResult::Failed);

    int64_t channelNumber = 3;
    char line[264];
    // Code 9 takes the channel number from the first buffer and writes the event line to the
    // second. Here both are the same memory, so the filter must have read the number before it
    // writes the text.
    std::memcpy(line, &channelNumber, sizeof channelNumber);
    ASSERT_EQ(filter.GetParameter(9, line, line), CallResult::Ok);
    EXPECT_STREQ(line, "e 1 2 Tagesschau");
    EXPECT_EQ(receiver.calls.back(), "epg 3");

    char details[1024];
    const char* eventId = "4e2f";
    // The first pointer is an input here, the event's id as text. The cast only satisfies the
    // parameter type, which is not const.
    ASSERT_EQ(filter.GetParameter(17, const_cast<char*>(eventId), details), CallResult::Ok);
    EXPECT_STREQ(details, "Nachrichten");
    EXPECT_EQ(receiver.calls.back(), "eventid 4e2f");

    EXPECT_EQ(Get(23), 1);
    receiver.mode = ReceiverMode::Unknown;
    // Television reads as 1 and an unknown mode as -1. Writing 0 asks for radio.
    EXPECT_EQ(Get(23), -1);
    EXPECT_EQ(filter.SetParameter(23, 0), CallResult::Ok);
    EXPECT_EQ(receiver.calls.back(), "setmode radio");
}

TEST_F(CaptureFilterTest, ZapResetsThePictureAndRefreshesIt)
{
    ASSERT_EQ(filter.SetParameter(7, 12), CallResult::Ok);
    EXPECT_EQ(calls(), (std::vector<std::string>{"zap 12", "streaminfo"}));
    EXPECT_EQ(filter.PictureWidth(), 720);
    receiver.zapResult = CallResult::Failed;
    // After a failed zap the size is 0 and the aspect is back at its default, so the picture of
    // the earlier channel is not reported for one that may not be showing.
    EXPECT_EQ(filter.SetParameter(7, 13), CallResult::Failed);
    EXPECT_EQ(filter.PictureWidth(), 0);
    EXPECT_EQ(filter.Aspect4by3(), 1);
}

TEST_F(CaptureFilterTest, ChannelListEntries)
{
    char name[264];
    // The index is input and output. -1 fetches the list and returns its last index with an empty
    // name. A valid index returns the entry's name and is replaced by its channel number, so 1
    // gives "Beta" and 2. An index past the end fails and comes back as -1. The caller therefore
    // has to set it again before the next call.
    int64_t index = -1;
    ASSERT_EQ(filter.GetParameter(6, name, &index), CallResult::Ok);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(name, "");
    index = 1;
    ASSERT_EQ(filter.GetParameter(6, name, &index), CallResult::Ok);
    EXPECT_STREQ(name, "Beta");
    EXPECT_EQ(index, 2);
    index = 2;
    EXPECT_EQ(filter.GetParameter(6, name, &index), CallResult::Failed);
    EXPECT_EQ(index, -1);
}

TEST_F(CaptureFilterTest, TelnetReachableAndRestartDaemons)
{
    EXPECT_EQ(Get(5), 1);
    EXPECT_EQ(receiver.lastPort, 23);
    ASSERT_EQ(filter.SetParameter(20, 0), CallResult::Ok);
    EXPECT_EQ(calls().back(),
              "telnet root/plim7 killall -9 sectionsd;killall -9 thttpd;killall -9 nhttpd;"
              "sectionsd;/bin/nhttpd;/bin/thttpd -C /etc/thttpd.conf");
    receiver.probeResult = -1;
    int64_t out = 9;
    EXPECT_EQ(filter.GetParameter(5, &out, nullptr), CallResult::HelperFailed);
    EXPECT_EQ(out, 0);
    calls().clear();
    // The restart probes the telnet port first and gives up when that fails. The single "probe" in
    // the list shows that no session was tried.
    EXPECT_EQ(filter.SetParameter(20, 0), CallResult::Failed);
    EXPECT_EQ(calls(), std::vector<std::string>{"probe"});
}

TEST_F(CaptureFilterTest, PinsAndServicesTheStartCannotServeAreRefused)
{
    struct Case {
        std::string name;
        PinConnections pins;
        StreamPids pids;
        std::vector<std::string> calls;
    };
    // Pin combinations with more than one real output are refused before any request, hence the
    // empty lists. Whether the service has both PIDs for a program stream is known only after
    // getpids, so those rows hold that one request.
    const Case cases[] = {
        {"both elementary pins", {false, true, true}, {0x1FF, 0x200}, {}},
        {"program stream and video elementary", {true, true, false}, {0x1FF, 0x200}, {}},
        {"program stream and audio elementary", {true, false, true}, {0x1FF, 0x200}, {}},
        {"all three", {true, true, true}, {0x1FF, 0x200}, {}},
        {"program stream of a radio service", {true, false, false}, {0, 0x200}, {"getpids"}},
        {"program stream without audio", {true, false, false}, {0x1FF, 0}, {"getpids"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshFilter fresh(services);
        fresh.receiver.pids = c.pids;
        fresh.filter.SetParameter(18, 1);
        bool basePaused = false;
        EXPECT_EQ(fresh.filter.Pause(c.pins,
                                     [&] {
                                         basePaused = true;
                                         return CallResult::Ok;
                                     }),
                  CallResult::Unsupported);
        EXPECT_EQ(fresh.receiver.calls, c.calls);  // the receiver's playback was never touched
        EXPECT_TRUE(fresh.streaming.starts.empty());
        EXPECT_FALSE(basePaused);
        EXPECT_EQ(fresh.filter.State(), FilterState::Stopped);
    }
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::Unsupported)), 0x80040265u);
}

TEST_F(CaptureFilterTest, AFrameworkFailureAfterTheStartStepTakesItBack)
{
    ASSERT_EQ(filter.SetParameter(19, (int64_t{0x1FF} << 32) + 0x200), CallResult::Ok);
    EXPECT_EQ(filter.Pause(kProgramStream, [] { return CallResult::Failed; }),
              CallResult::Failed);
    EXPECT_EQ(streaming.starts.size(), 1u);
    EXPECT_EQ(streaming.stops, 1);  // no worker may be left reading a freed queue
    // The start's requests are followed by their counterparts: playback is started again and
    // sectionsd brought back. No "base stop" appears, since the framework's pause failed and its
    // stop is not called.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "stopplayback",
                           "telnet root/plim7 killall -9 sectionsd;killall -HUP controld",
                           "startplayback", "telnet root/plim7 /bin/sectionsd"}));
    EXPECT_EQ(filter.State(), FilterState::Stopped);
    // The forced PIDs still hold for the next attempt, which then succeeds.
    calls().clear();
    // The same PIDs without a getpids request show that the forced pair was not used up by the
    // failed attempt. It is given up by a start that succeeds.
    ASSERT_EQ(Start(), CallResult::Ok);
    EXPECT_EQ(streaming.starts.back(), "511,512 192.168.1.20:31338");
    EXPECT_EQ(calls().front(), "stopplayback");
}

TEST_F(CaptureFilterTest, AStateChangeFromInsideAnotherIsRefused)
{
    filter.SetParameter(18, 1);
    std::vector<CallResult> nested;
    receiver.onCall = [&](const std::string& call) {
        // A message handler dispatched while the step waits for the receiver.
        if (call == "getpids") {
            // Both calls come while the start waits for the PIDs. If the stop were let through
            // here, the outer start would go on to stream for a filter already stopped.
            nested.push_back(StopIt());
            nested.push_back(RunIt());
        }
        // The reverse case, a start from within the stop. The single recorded stream start below
        // shows that it had no effect.
        if (call == "startplayback") nested.push_back(Start());
    };
    ASSERT_EQ(Start(), CallResult::Ok);
    EXPECT_EQ(filter.State(), FilterState::Paused);
    EXPECT_EQ(streaming.stops, 0);
    StopIt();
    EXPECT_EQ(filter.State(), FilterState::Stopped);
    EXPECT_EQ(streaming.starts.size(), 1u);
    EXPECT_EQ(nested, std::vector<CallResult>(3, CallResult::WrongState));
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::WrongState)), 0x80040227u);

    // Once the outer step has returned, state changes work again.
    receiver.onCall = nullptr;
    EXPECT_EQ(Start(), CallResult::Ok);
    EXPECT_EQ(RunIt(), CallResult::Ok);
    EXPECT_EQ(filter.State(), FilterState::Running);
}

TEST_F(CaptureFilterTest, TheStartStepKeepsTheReceiverItBeganWith)
{
    filter.SetParameter(18, 1);
    const std::string other = "10.0.0.9";
    receiver.onCall = [&](const std::string& call) {
        // The host changes after the start has begun but before the stream is opened. The stream
        // must go to the address that answered the PIDs, while a read of parameter 1 already gives
        // the new one.
        if (call == "getpids") filter.SetParameter(1, Pointer(other.c_str()));
    };
    ASSERT_EQ(Start(), CallResult::Ok);
    EXPECT_EQ(streaming.starts, std::vector<std::string>{"511,512 192.168.1.20:31338"});
    EXPECT_EQ(GetText(1), other);
}

// A message handler that asks for receiver requests while the start step waits for the PIDs:
// each is refused, and the start goes on with the PIDs its own request got.
TEST(CaptureFilterReentry, ReceiverRequestsFromAHandlerInsideTheStartAreRefused)
{
    // Answers by the request line: two PIDs for getpids, and a stream information body for
    // anything else, which also serves stopplayback since its expected result is just success.
    testing::LoopbackPeer api([](net::Socket& connection) {
        const std::string head = testing::LoopbackPeer::ReadRequestHead(connection);
        const std::string body =
            head.find("getpids") != std::string::npos ? "511\n512\n" : "720\n576\n0\n4:3\n";
        // Holds the answer back, so that the filter is really waiting when the message handler
        // runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + body;
        connection.SendAll(reply.data(), reply.size());
    });
    testing::ScaledServices services{10};
    NetworkReceiverAccess receiver(services);
    FakeStreaming streaming;
    CaptureFilterDefaults defaults;
    defaults.host = "127.0.0.1";
    defaults.webPort = api.Port();
    CaptureFilter filter(receiver, streaming, services, defaults);
    filter.SetParameter(18, 1);

    int64_t aspect = -99;
    int64_t size[2] = {-99, -99};
    int64_t index = -1;
    int64_t channel = -99;
    std::vector<CallResult> nested;
    // Covers reads and a write that would each need a receiver request. The list below has exactly
    // five entries, all Busy, so the handler ran once during the start.
    services.onMessage = [&] {
        nested.push_back(filter.GetParameter(13, &aspect, nullptr));
        nested.push_back(filter.GetParameter(15, &size[0], &size[1]));
        char name[264];
        nested.push_back(filter.GetParameter(6, name, &index));
        nested.push_back(filter.GetParameter(8, &channel, nullptr));
        nested.push_back(filter.SetParameter(7, 3));
    };
    ASSERT_EQ(filter.Pause(kProgramStream, [] { return CallResult::Ok; }), CallResult::Ok);
    EXPECT_EQ(nested, std::vector<CallResult>(5, CallResult::Busy));
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::Busy)), 0x800700AAu);
    EXPECT_EQ(streaming.starts, std::vector<std::string>{"511,512 127.0.0.1:31338"});
    // The refused calls wrote nothing.
    EXPECT_EQ(aspect, -99);
    EXPECT_EQ(size[0], -99);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(channel, -99);
    // Counts real connections: the five refused calls opened none.
    EXPECT_EQ(api.Connections(), 2) << "getpids and stopplayback only";

    // Outside a request the same call runs.
    EXPECT_EQ(filter.GetParameter(15, &size[0], &size[1]), CallResult::Ok);
    EXPECT_EQ(size[0], 720);
}

// One thread writes the settings while another reads them: every read is one whole value that
// was written, never a mix of two.
TEST(CaptureFilterThreads, SettingsReadBesideWritesAreWhole)
{
    FakeReceiver receiver;
    FakeStreaming streaming;
    testing::VirtualClockServices services;
    CaptureFilter filter(receiver, streaming, services);
    // The two hosts differ in length and in every position they share, so a copy made of parts of
    // both equals neither. The two PID values differ in both halves for the same reason.
    const std::string hosts[] = {std::string(263, 'a'), "10.1.2.3"};
    const int64_t pids[] = {(int64_t{0x1FF} << 32) + 0x200,
                            (int64_t{0x7FFFFFFF} << 32) + 0x7FFFFFFF};
    // Written before the thread starts, so that the reader cannot meet the defaults, which would
    // be counted as torn.
    filter.SetParameter(1, Pointer(hosts[0].c_str()));
    filter.SetParameter(19, pids[0]);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            filter.SetParameter(1, Pointer(hosts[i % 2].c_str()));
            filter.SetParameter(19, pids[i % 2]);
        }
        done = true;
    });
    // Touched by the reading thread alone, so it needs no lock. Counting and checking once at the
    // end keeps a failure from printing a message for each pass of the loop.
    int torn = 0;
    while (!done) {
        char text[264];
        filter.GetParameter(1, text, nullptr);
        if (text != hosts[0] && text != hosts[1]) ++torn;
        int64_t audio = 0;
        int64_t video = 0;
        filter.GetParameter(19, &audio, &video);
        // Puts the two outputs together again as they were written, video in the upper half. A
        // video PID of one write with the audio PID of the other would give a third value.
        if ((video << 32) + audio != pids[0] && (video << 32) + audio != pids[1]) ++torn;
        const std::string host = filter.Host();
        if (host != hosts[0] && host != hosts[1]) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(CallResult, HResultValues)
{
    EXPECT_EQ(ToHResult(CallResult::Ok), 0);
    // The failure values have the top bit set and are negative as signed numbers, so they are cast
    // to compare with the usual hexadecimal form. HelperFailed is plain -1 and is compared
    // directly.
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::Failed)), 0x80004005u);
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::NullPointer)), 0x80004003u);
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::Unexpected)), 0x8000FFFFu);
    EXPECT_EQ(ToHResult(CallResult::HelperFailed), -1);
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::OutOfMemory)), 0x8007000Eu);
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::NoAllocator)), 0x8004020Au);
    EXPECT_EQ(static_cast<uint32_t>(ToHResult(CallResult::Refused)), 0x800704C9u);
}

}  // namespace
}  // namespace satlyx::capture
