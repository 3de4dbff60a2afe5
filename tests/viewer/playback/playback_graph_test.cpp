/*
 * Checks how PlaybackGraph builds, runs, keeps and releases a DirectShow graph, without real
 * filters. RecordingFramework writes down each call as a text line and can be told to fail at a
 * given one, while RecordingMessages collects the messages and log lines. Most tests build a
 * graph, clear the recorded calls, perform one action and compare the lines that follow, so both
 * order and absence of calls are checked. Two filter sets are covered: the outside filters, and
 * the system components used when the outside demultiplexer is not registered. The last tests
 * cover the stream format blocks and the packing of the identifiers.
 */
#include "viewer/playback/playback_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/bytes/byte_order.h"
#include "recording_framework.h"
#include "viewer/playback/stream_formats.h"

namespace satlyx::viewer::testing {
namespace {

// The owner of messages and the window that takes the video have different handles, 7 and 9.
// Mixing them up therefore shows in the recorded lines.
constexpr WindowHandle kOwner = 7;

// Counts lines that begin with the prefix, so "error" matches "error 1010 owner 7" whatever its
// number.
size_t CountOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(prefix, 0) == 0;
    }));
}
constexpr WindowHandle kMain = 9;

GraphBuildOptions Options()
{
    // Fields not set here keep their defaults, and the full build shows their effect: a sample
    // grabber is present, parameter 24 is 1 and the deinterlacer is told 1.
    GraphBuildOptions options;
    options.address = "192.168.0.5";
    options.webPort = 8080;
    options.mainWindow = kMain;
    // This placement ends up as "SetWindowPosition 0 0 768 576", which is 776 - 8 by 584 - 8.
    options.placement = {776, 584, 8, 8, 0, false};
    return options;
}

class PlaybackGraphTest : public ::testing::Test {
   protected:
    // graph is built from the two recorders, so they must stay declared above it; they are then
    // constructed before it and destroyed after it.
    RecordingFramework framework;
    RecordingMessages messages;
    PlaybackGraph graph{framework, messages};
};

TEST_F(PlaybackGraphTest, FullBuildRunsEveryStepInOrder)
{
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    EXPECT_TRUE(graph.Complete());
    EXPECT_FALSE(graph.SystemGraph());
    // The list fixes the phases as well as the single calls: all filters are created and added,
    // then the interfaces are fetched and the parameters set, and only then are pins connected.
    // The capture filter thus knows address and port before its output is connected. The video
    // window is dealt with last.
    const std::vector<std::string> expected = {
        "CoInitialize",
        "CreateGraph",
        "CreateFilter Capture {B0380267-8077-48E1-AAA7-ABA456C200C5}",
        "AddFilter Capture",
        "CreateFilter Demultiplexer {AD119551-E651-4587-823E-B0AC997984AD}",
        "AddFilter Demultiplexer",
        "CreateFilter VideoDecoder {4FED19D5-CD87-459E-97E6-566BA0E2C67F}",
        "AddFilter VideoDecoder",
        "CreateFilter Deinterlacer {64DAD9C2-7D8A-478F-9BDC-A29ECEDFEC19}",
        "AddFilter Deinterlacer",
        "CreateFilter SampleGrabber {C1F400A0-3F08-11D3-9F0B-006008039E37}",
        "AddFilter SampleGrabber",
        "CreateFilter VideoRenderer {11C012C1-5563-11D3-8D66-00AA00A01893}",
        "AddFilter VideoRenderer",
        "CreateFilter AudioDecoder {0EFC5A84-7F47-4EE7-BFFB-E81290541844}",
        "AddFilter AudioDecoder",
        "CreateFilter AudioRenderer {79376820-07D0-11CF-A24D-0020AFD79767}",
        "AddFilter AudioRenderer",
        "QueryGraph IVideoWindow",
        "QueryGraph IMediaControl",
        "QueryGraph IMediaEventEx",
        "QueryGraph IMediaEvent",
        "QueryFilter Capture ISATLYXCapture",
        "SetParameter 18 1",
        "SetParameter 4 0",
        "SetParameter 24 1",
        "SetParameter 1 \"192.168.0.5\"",
        "SetParameter 25 8080",
        "QueryFilter Demultiplexer IPCLECommands",
        "Private IPCLECommands 17 48000 0 0",
        "QueryFilter Deinterlacer IDeInterlace",
        "Private IDeInterlace 2 1 0 0",
        "QueryFilter SampleGrabber ISampleGrabber",
        "SetBufferSamples 1",
        "QueryFilter AudioRenderer IBasicAudio",
        "ListPins Capture",
        "ListPins Demultiplexer",
        "Connect Capture.PS -> Demultiplexer.Input",
        "ListPins Demultiplexer",
        "ListPins VideoDecoder",
        "Connect Demultiplexer.Video -> VideoDecoder.Video Input",
        "ListPins VideoDecoder",
        "ListPins Deinterlacer",
        "Connect VideoDecoder.Video Output -> Deinterlacer.Input",
        "ListPins Deinterlacer",
        "ListPins SampleGrabber",
        "Connect Deinterlacer.Output -> SampleGrabber.Input",
        "ListPins SampleGrabber",
        "ListPins VideoRenderer",
        "Connect SampleGrabber.Output -> VideoRenderer.Input",
        "ListPins Demultiplexer",
        "ListPins AudioDecoder",
        "Connect Demultiplexer.Audio -> AudioDecoder.XForm In",
        "ListPins AudioDecoder",
        "ListPins AudioRenderer",
        "Connect AudioDecoder.XForm Out -> AudioRenderer.Audio Input pin (rendered)",
        // The owner before the child style, the position only once the window is a child.
        "put_Owner 9",
        "put_MessageDrain 9",
        "put_WindowStyle WS_CHILD|WS_CLIPSIBLINGS|WS_CLIPCHILDREN",
        "SetNotifyWindow 9 32769 0",
        "SetWindowPosition 0 0 768 576",
    };
    // The whole list is compared, so an added, missing or swapped call fails the test. A
    // deliberate change to the build order has to be made in the list too.
    EXPECT_EQ(framework.calls, expected);
    // The progress messages follow the work and not their numbers: 505 comes before 504.
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"step 502", "step 503", "step 505",
                                                        "step 504", "step 506"}));
}

// Off, the filter never hears of timeshift (the full build above); on, it is told the minutes
// right after the web port.
TEST_F(PlaybackGraphTest, TimeshiftMinutesGoToTheFilterOnlyWhenOn)
{
    GraphBuildOptions options = Options();
    options.timeshiftMinutes = 30;
    ASSERT_TRUE(graph.Build(kOwner, options));
    auto port = std::find(framework.calls.begin(), framework.calls.end(), "SetParameter 25 8080");
    ASSERT_NE(port, framework.calls.end());
    // The neighbour is read below, so the port line must not be the last one recorded.
    ASSERT_NE(port + 1, framework.calls.end());
    EXPECT_EQ(*(port + 1), "SetParameter 26 30");
}

TEST_F(PlaybackGraphTest, WithoutCaptureThereIsNoGrabberAndWithOptionAAnotherAudioDecoder)
{
    GraphBuildOptions options = Options();
    options.captureEnabled = false;
    options.alternativeAudioDecoder = true;
    options.udpStreaming = false;
    options.deinterlacerOn = false;
    ASSERT_TRUE(graph.Build(kOwner, options));
    // The grabber must leave no trace: neither the filter, nor its interface, nor the buffering
    // call may appear.
    EXPECT_TRUE(framework.CallsStartingWith("CreateFilter SampleGrabber").empty());
    EXPECT_TRUE(framework.CallsStartingWith("QueryFilter SampleGrabber").empty());
    EXPECT_TRUE(framework.CallsStartingWith("SetBufferSamples").empty());
    EXPECT_EQ(framework.CallsStartingWith("CreateFilter AudioDecoder"),
              std::vector<std::string>{
                  "CreateFilter AudioDecoder {4A2286E0-7BEF-11CE-9BD9-0000E202599C}"});
    // Leaving out the grabber turns seven connections into six, with the deinterlacer feeding the
    // renderer directly. Switching deinterlacing off does not remove its filter from the chain;
    // the filter is only told 0, as checked below.
    EXPECT_EQ(framework.CallsStartingWith("Connect"),
              (std::vector<std::string>{
                  "Connect Capture.PS -> Demultiplexer.Input",
                  "Connect Demultiplexer.Video -> VideoDecoder.Video Input",
                  "Connect VideoDecoder.Video Output -> Deinterlacer.Input",
                  "Connect Deinterlacer.Output -> VideoRenderer.Input",
                  "Connect Demultiplexer.Audio -> AudioDecoder.XForm In",
                  "Connect AudioDecoder.XForm Out -> AudioRenderer.Audio Input pin (rendered)",
              }));
    EXPECT_NE(framework.IndexOf("SetParameter 24 0"), -1);
    EXPECT_NE(framework.IndexOf("Private IDeInterlace 2 0 0 0"), -1);
}

struct FailureCase {
    // The text is matched against the beginning of a recorded call, so it needs to be just long
    // enough to single out one step.
    const char* failAt;
    int message;
    // False is needed for the connection from deinterlacer to renderer, which exists only in a
    // graph without the grabber.
    bool captureEnabled = true;
};

TEST_F(PlaybackGraphTest, EachFailureShowsItsMessageAndNothingFollows)
{
    const FailureCase cases[] = {
        {"CoInitialize", 1000},
        {"CreateGraph", 1001},
        {"CreateFilter Capture", 1007},
        {"AddFilter Capture", 1009},
        {"CreateFilter Demultiplexer", 1010},
        {"AddFilter Demultiplexer", 1012},
        {"CreateFilter VideoDecoder", 1013},
        {"AddFilter VideoDecoder", 1014},
        {"CreateFilter Deinterlacer", 1022},
        {"AddFilter Deinterlacer", 1024},
        {"CreateFilter SampleGrabber", 1034},
        {"AddFilter SampleGrabber", 1035},
        {"CreateFilter VideoRenderer", 1015},
        {"AddFilter VideoRenderer", 1016},
        {"CreateFilter AudioDecoder", 1017},
        {"AddFilter AudioDecoder", 1018},
        {"CreateFilter AudioRenderer", 1019},
        {"AddFilter AudioRenderer", 1020},
        {"QueryGraph IVideoWindow", 1002},
        {"QueryGraph IMediaControl", 1003},
        {"QueryGraph IMediaEventEx", 1005},
        {"QueryGraph IMediaEvent", 1006},
        {"QueryFilter Capture", 1008},
        {"QueryFilter Demultiplexer", 1011},
        {"QueryFilter Deinterlacer", 1023},
        {"QueryFilter SampleGrabber", 1036},
        {"QueryFilter AudioRenderer", 1021},
        {"Connect Capture", 1025},
        {"Connect Demultiplexer.Video", 1026},
        {"Connect VideoDecoder", 1027},
        {"Connect Deinterlacer.Output -> SampleGrabber", 1037},
        {"Connect SampleGrabber", 1038},
        {"Connect Deinterlacer.Output -> VideoRenderer", 1028, false},
        {"Connect Demultiplexer.Audio", 1029},
        {"Connect AudioDecoder", 1030},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.failAt);
        RecordingFramework fw;
        RecordingMessages shown;
        PlaybackGraph g(fw, shown);
        // Each case gets its own recorders and graph, so the last call and last message belong to
        // this failure alone.
        fw.failAt = c.failAt;
        GraphBuildOptions options = Options();
        options.captureEnabled = c.captureEnabled;
        EXPECT_FALSE(g.Build(kOwner, options));
        EXPECT_FALSE(g.Complete());
        ASSERT_FALSE(fw.calls.empty());
        // The failing call must be the last one recorded. This also shows that Build does not
        // clean up after itself: what it obtained stays until Release is called.
        EXPECT_EQ(fw.calls.back().rfind(c.failAt, 0), 0u) << fw.calls.back();
        ASSERT_FALSE(shown.shown.empty());
        // The number comes from the table and the owner is the handle given to Build, so a failing
        // "CreateFilter Capture" reads "error 1007 owner 7".
        EXPECT_EQ(shown.shown.back(), "error " + std::to_string(c.message) + " owner 7");

        // Nothing of the broken graph is used afterwards.
        size_t before = fw.calls.size();
        // A caller may go on using the object after a failed build. None of these calls may reach
        // the framework, and the event callback must not run, which the FAIL inside it would
        // report.
        g.Run();
        g.StopAndWait();
        EXPECT_FALSE(g.SetVolume(-100));
        g.PlaceVideo(Options().placement);
        g.HandleGraphEvents([] { FAIL(); });
        EXPECT_FALSE(g.GrabFrame().has_value());
        EXPECT_EQ(fw.calls.size(), before);
    }
}

TEST_F(PlaybackGraphTest, MissingPinsAreReportedWithTheirNames)
{
    // Pin names are compared with case: "input" does not stand in for "Input". The message number
    // tells the side as well, 1032 for the missing input here and 1031 for the missing output
    // below.
    framework.pins[FilterRole::VideoRenderer] = {{PinDirection::Input, "input"}};
    EXPECT_FALSE(graph.Build(kOwner, Options()));
    EXPECT_EQ(messages.shown.back(), "error 1032 owner 7 Input");
    // The earlier connections were made; the build stops at the pair whose pin is missing, before
    // trying to connect it.
    EXPECT_TRUE(framework.CallsStartingWith("Connect SampleGrabber").empty());

    RecordingFramework fw;
    RecordingMessages shown;
    PlaybackGraph g(fw, shown);
    // A pin of that name but the wrong direction does not count either.
    fw.pins[FilterRole::Capture] = {{PinDirection::Input, "PS"}, {PinDirection::Output, "Video"}};
    EXPECT_FALSE(g.Build(kOwner, Options()));
    EXPECT_EQ(shown.shown.back(), "error 1031 owner 7 PS");
    EXPECT_TRUE(fw.CallsStartingWith("Connect").empty());
}

TEST_F(PlaybackGraphTest, ComAlreadyStartedIsAcceptedAndFailedComIsNotShutDown)
{
    // COM counts successful starts, and one that finds COM already started on the thread is among
    // them. Release must therefore still end with CoUninitialize.
    framework.comStart = ComStart::AlreadyStarted;
    EXPECT_TRUE(graph.Build(kOwner, Options()));
    graph.Release();
    EXPECT_EQ(framework.calls.back(), "CoUninitialize");

    RecordingFramework fw;
    RecordingMessages shown;
    PlaybackGraph g(fw, shown);
    fw.comStart = ComStart::Failed;
    EXPECT_FALSE(g.Build(kOwner, Options()));
    g.Release();
    // A start that failed must not be balanced, since CoUninitialize would then take away a
    // reference that belongs to someone else. Release after it records nothing.
    EXPECT_EQ(fw.calls, std::vector<std::string>{"CoInitialize"});
}

TEST_F(PlaybackGraphTest, ReleaseFollowsTheFixedOrderOnceOnly)
{
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    framework.calls.clear();
    graph.Release();
    // The window is hidden and detached while IVideoWindow is still held, because afterwards
    // nothing could reach it. Most interfaces go before the graph and the filters after it, with
    // ISampleGrabber released just before its own filter. COM is shut down last, when no object is
    // left.
    const std::vector<std::string> expected = {
        "put_Visible 0",
        "put_Owner 0",
        "Release IDeInterlace",
        "Release IBasicAudio",
        "Release IPCLECommands",
        "Release ISATLYXCapture",
        "Release IMediaEventEx",
        "Release IMediaEvent",
        "Release IMediaControl",
        "Release IVideoWindow",
        "Release IGraphBuilder",
        "Release filter Capture",
        "Release filter Demultiplexer",
        "Release filter VideoDecoder",
        "Release filter VideoRenderer",
        "Release filter AudioDecoder",
        "Release filter AudioRenderer",
        "Release filter Deinterlacer",
        "Release ISampleGrabber",
        "Release filter SampleGrabber",
        "CoUninitialize",
    };
    EXPECT_EQ(framework.calls, expected);
    framework.calls.clear();
    // A second Release finds nothing held. In particular it must not call CoUninitialize again,
    // which would upset COM's count.
    graph.Release();
    EXPECT_TRUE(framework.calls.empty());
}

TEST_F(PlaybackGraphTest, ReleaseAfterAPartialBuildTouchesOnlyWhatWasObtained)
{
    struct Case {
        const char* failAt;
        std::vector<std::string> released;
    };
    // A decoder that was created but could not be added is still released. When IMediaControl
    // fails, IVideoWindow is already held, so the window is hidden and detached first; the grabber
    // filter exists by then but its interface does not, and only the filter is released. Without a
    // graph, just COM is left to undo.
    const Case cases[] = {
        {"AddFilter VideoDecoder",
         {"Release IGraphBuilder", "Release filter Capture", "Release filter Demultiplexer",
          "Release filter VideoDecoder", "CoUninitialize"}},
        {"QueryGraph IMediaControl",
         {"put_Visible 0", "put_Owner 0", "Release IVideoWindow", "Release IGraphBuilder",
          "Release filter Capture", "Release filter Demultiplexer", "Release filter VideoDecoder",
          "Release filter VideoRenderer", "Release filter AudioDecoder",
          "Release filter AudioRenderer", "Release filter Deinterlacer",
          "Release filter SampleGrabber", "CoUninitialize"}},
        {"CreateGraph", {"CoUninitialize"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        RecordingFramework fw;
        RecordingMessages shown;
        PlaybackGraph g(fw, shown);
        fw.failAt = c.failAt;
        EXPECT_FALSE(g.Build(kOwner, Options()));
        // The build's own calls are dropped, so the comparison sees nothing but the release.
        fw.calls.clear();
        g.Release();
        EXPECT_EQ(fw.calls, c.released);
    }
}

TEST_F(PlaybackGraphTest, WebPortIsUnsupportedOnlyAfterEFail)
{
    const std::pair<ParameterResult, bool> cases[] = {{ParameterResult::Ok, false},
                                                      {ParameterResult::Failed, true},
                                                      {ParameterResult::OtherError, false}};
    for (auto [answer, unsupported] : cases) {
        RecordingFramework fw;
        RecordingMessages shown;
        PlaybackGraph g(fw, shown);
        fw.webPortAnswer = answer;
        // The answer to the web port parameter does not stop the build. Failed merely sets the
        // flag, and another error is not taken to mean that the filter lacks the parameter.
        EXPECT_TRUE(g.Build(kOwner, Options()));
        EXPECT_EQ(g.WebPortUnsupported(), unsupported);
    }
}

TEST_F(PlaybackGraphTest, QueuedEventsAreAllFreedAndOneBreakAsksOnce)
{
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    framework.calls.clear();
    // The capture pin and its worker both report the same break.
    framework.events = {{1, 0, 0}, {3, 0x80004005, 0}, {14, 0, 0}, {3, 0x80004005, 0}};
    int questions = 0;
    graph.HandleGraphEvents([&] {
        ++questions;
        // A notification arriving while the question is shown does not ask again.
        framework.events = {{3, 0, 0}};
        graph.HandleGraphEvents([&] { ++questions; });
    });
    EXPECT_EQ(questions, 1);
    // Four events take five GetEvent calls, the last of which finds the queue empty. The nested
    // call adds no line at all: while a question is open it returns without reading events.
    EXPECT_EQ(framework.calls,
              (std::vector<std::string>{"GetEvent", "FreeEventParams 1", "GetEvent",
                                        "FreeEventParams 3", "GetEvent", "FreeEventParams 14",
                                        "GetEvent", "FreeEventParams 3", "GetEvent"}));

    framework.calls.clear();
    // Without a break the events are still freed, and the count stays at the one question asked
    // before.
    framework.events = {{1, 0, 0}, {13, 0, 0}};
    graph.HandleGraphEvents([&] { ++questions; });
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(framework.CallsStartingWith("FreeEventParams").size(), 2u);
}

TEST_F(PlaybackGraphTest, RecoveryRestartsOnYesWithTheTransponderIdentifiers)
{
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    framework.calls.clear();
    framework.events = {{3, 0, 0}};  // the stopped run's last word
    // Events left over from the stopped run are freed before the restart, without a question;
    // otherwise the old break would be taken for one of the new run. Parameter 19 is set before
    // Run so that the new start already uses it: video 0x1FF in the high half and audio 0x200 in
    // the low half give 0x1FF00000200.
    EXPECT_TRUE(graph.RecoverAfterErrorAbort([] { return true; }, {0x1FF, 0x200}));
    EXPECT_EQ(framework.calls,
              (std::vector<std::string>{"Stop", "GetState 5000", "GetEvent", "FreeEventParams 3",
                                        "GetEvent",
                                        "SetParameter 19 " + std::to_string(0x1FF00000200LL),
                                        "Run"}));
    framework.calls.clear();
    // With both identifiers zero, parameter 19 is left out instead of being sent as zero.
    EXPECT_TRUE(graph.RecoverAfterErrorAbort([] { return true; }, {}));
    EXPECT_EQ(framework.calls,
              (std::vector<std::string>{"Stop", "GetState 5000", "GetEvent", "Run"}));
    framework.calls.clear();
    // On a "no" the graph has already been stopped and its events dropped, but neither the
    // parameter nor Run follows, and the result is false.
    EXPECT_FALSE(graph.RecoverAfterErrorAbort([] { return false; }, {0x1FF, 0x200}));
    EXPECT_EQ(framework.calls, (std::vector<std::string>{"Stop", "GetState 5000", "GetEvent"}));
}

// A switch to another service keeps a healthy graph whose filters a new build would repeat;
// anything else is rebuilt.
TEST_F(PlaybackGraphTest, ASwitchKeepsOnlyAHealthyGraphWithTheSameFilters)
{
    // These are the states in which a switch may find the graph. Running and paused graphs can be
    // kept, while a stopped one cannot, so CanKeepFor has to be asked before the switch stops
    // playback.
    enum class Left { Running, Paused, StoppedAfterABreak, StartFailed, NeverStarted };
    const struct {
        const char* name;
        Left left;
        void (*change)(GraphBuildOptions&);
        bool keep;
    } cases[] = {
        {"running, same options", Left::Running, [](GraphBuildOptions&) {}, true},
        {"paused", Left::Paused, [](GraphBuildOptions&) {}, true},
        {"what a built graph changes itself",
         Left::Running,
         [](GraphBuildOptions& o) {
             // None of these four decides which filters are created or how they are joined, so
             // they are no reason for a rebuild, even all at once.
             o.deinterlacerOn = false;
             o.address = "10.0.0.1";
             o.webPort = 80;
             o.placement.wideFormat = true;
         },
         true},
        {"stopped after a break", Left::StoppedAfterABreak, [](GraphBuildOptions&) {}, false},
        {"its start failed", Left::StartFailed, [](GraphBuildOptions&) {}, false},
        {"built, never started", Left::NeverStarted, [](GraphBuildOptions&) {}, false},
        {"the other audio decoder", Left::Running,
         [](GraphBuildOptions& o) { o.alternativeAudioDecoder = true; }, false},
        {"no sample grabber", Left::Running,
         [](GraphBuildOptions& o) { o.captureEnabled = false; }, false},
        {"TCP instead of UDP", Left::Running,
         [](GraphBuildOptions& o) { o.udpStreaming = false; }, false},
        {"timeshift on", Left::Running, [](GraphBuildOptions& o) { o.timeshiftMinutes = 30; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFramework caseFramework;
        PlaybackGraph caseGraph{caseFramework, messages};
        ASSERT_TRUE(caseGraph.Build(kOwner, Options()));
        // The failure is armed after Build, so only the start is affected.
        if (c.left == Left::StartFailed) caseFramework.failAt = "Run";
        if (c.left != Left::NeverStarted) caseGraph.Run();
        if (c.left == Left::Paused) caseGraph.Pause();
        if (c.left == Left::StoppedAfterABreak) caseGraph.StopAndWait();
        GraphBuildOptions wanted = Options();
        c.change(wanted);
        EXPECT_EQ(caseGraph.CanKeepFor(wanted), c.keep);
    }
    // Nothing built: nothing to keep.
    EXPECT_FALSE(graph.CanKeepFor(Options()));
}

// The kept graph after the switch's stop: the old run's events dropped, started again, nothing
// released or built. A stop that did not finish or a start that failed asks for the rebuild; a
// receiver that refused the new service is its answer, which a rebuild would not change.
TEST_F(PlaybackGraphTest, AKeptGraphStartsAgainOrAsksForTheRebuild)
{
    const struct {
        const char* name;
        const char* failAt;
        long error;
        // kept says whether the graph stays, not whether it plays: it is true for the refused
        // start as well, where rebuilding would bring the same answer.
        bool kept;
        std::vector<std::string> calls;
    } cases[] = {
        {"kept", "", 0, true,
         {"Stop", "GetState 5000", "GetEvent", "FreeEventParams 3", "GetEvent", "Run"}},
        {"the stop did not finish", "GetState", 0, false, {"Stop", "GetState 5000"}},
        {"the start failed", "Run", static_cast<long>(0x80004005), false,
         {"Stop", "GetState 5000", "GetEvent", "FreeEventParams 3", "GetEvent", "Run"}},
        {"the receiver refused", "Run", static_cast<long>(0x800704C9), true,
         {"Stop", "GetState 5000", "GetEvent", "FreeEventParams 3", "GetEvent", "Run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFramework caseFramework;
        PlaybackGraph caseGraph{caseFramework, messages};
        ASSERT_TRUE(caseGraph.Build(kOwner, Options()));
        caseGraph.Run();
        caseFramework.calls.clear();
        // This event is still queued when the stop begins. The cases that get past the wait show
        // it fetched and freed before Run.
        caseFramework.events = {{3, 0x80004005, 0}};  // the old service's break
        // "GetState" makes the wait for the stop fail. After that nothing else is recorded,
        // neither events nor Run, and RunKept returns false.
        caseFramework.failAt = c.failAt;
        caseFramework.lastError = c.error;
        caseGraph.StopAndWait();
        EXPECT_EQ(caseGraph.RunKept(), c.kept);
        EXPECT_EQ(caseFramework.calls, c.calls);
    }
    // Without a stop before it there is nothing to start again.
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    graph.Run();
    framework.calls.clear();
    // The graph is running, so RunKept refuses at once and leaves playback undisturbed; not a
    // single framework call is made.
    EXPECT_FALSE(graph.RunKept());
    EXPECT_TRUE(framework.calls.empty());
}

TEST_F(PlaybackGraphTest, VolumeFollowsTheMuteState)
{
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    framework.calls.clear();
    // Muted, the renderer gets -10000, DirectShow's value for silence, and the stored -1200 is
    // ignored. Unmuted, the stored value is set again, here 12 dB below full volume since the unit
    // is a hundredth of a decibel.
    EXPECT_TRUE(graph.RestoreVolume(true, -1200));
    EXPECT_TRUE(graph.RestoreVolume(false, -1200));
    EXPECT_EQ(framework.calls,
              (std::vector<std::string>{"put_Volume -10000", "put_Volume -1200"}));
}

TEST_F(PlaybackGraphTest, StateVolumeAndAddressAreReadOnlyFromACompleteGraph)
{
    // The framework could answer from the start, so the empty results below show that the graph
    // itself holds back until it is complete.
    framework.rendererVolume = -900;
    framework.captureText = "10.0.0.7";
    EXPECT_EQ(graph.Volume(), std::nullopt);
    EXPECT_EQ(graph.GetCaptureText(1), std::nullopt);
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    EXPECT_EQ(graph.State(), PlaybackState::Stopped);
    EXPECT_EQ(graph.Volume(), -900);
    EXPECT_EQ(graph.GetCaptureText(1), "10.0.0.7");
    graph.Run();
    EXPECT_EQ(graph.State(), PlaybackState::Running);
    graph.Pause();
    EXPECT_EQ(graph.State(), PlaybackState::Paused);
    graph.StopAndWait();
    EXPECT_EQ(graph.State(), PlaybackState::Stopped);
    graph.Run();
    // Released straight from running, without a stop in between, the graph must still report
    // Stopped.
    graph.Release();
    EXPECT_EQ(graph.State(), PlaybackState::Stopped);
    // Without a graph a run changes nothing.
    graph.Run();
    EXPECT_EQ(graph.State(), PlaybackState::Stopped);
    EXPECT_EQ(graph.Volume(), std::nullopt);
}

// A start the capture filter refused because the receiver answered without a stream is told
// apart from one that found nobody; a failed start leaves the graph stopped.
TEST_F(PlaybackGraphTest, AFailedStartSaysWhetherTheReceiverRefused)
{
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    const struct {
        const char* name;
        // The error code decides the result: 0x800704C9 and 0x80040265 count as a refusal, while
        // 0x80004005 is a plain failure.
        long error;
        StartResult result;
    } cases[] = {
        {"connection refused", static_cast<long>(0x800704C9), StartResult::Refused},
        {"a service the filter cannot serve", static_cast<long>(0x80040265), StartResult::Refused},
        {"the receiver did not answer", static_cast<long>(0x80004005), StartResult::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is armed anew in each round. One graph serves all rounds, which also shows
        // that a failed start can be tried again without rebuilding.
        framework.failAt = "Run";
        framework.lastError = c.error;
        EXPECT_EQ(graph.Run(), c.result);
        EXPECT_EQ(graph.LastStart(), c.result);
        EXPECT_EQ(graph.State(), PlaybackState::Stopped);
    }
    // failAt is not reset here, so this start relies on the armed failure having been used up by
    // the attempt before it.
    EXPECT_EQ(graph.Run(), StartResult::Started);
    EXPECT_EQ(graph.State(), PlaybackState::Running);
}

// This is the demultiplexer the full build creates. Marking it as unregistered is what leads the
// build to the system components.
constexpr char kOutsideDemultiplexer[] = "{AD119551-E651-4587-823E-B0AC997984AD}";

TEST_F(PlaybackGraphTest, WithoutTheOutsideDemultiplexerTheSystemGraphIsBuilt)
{
    framework.unregistered = {kOutsideDemultiplexer};
    // The mixing renderer names its input pin differently, so the recorder's pin has to be renamed
    // for the last video connection to be found.
    framework.pins[FilterRole::VideoRenderer] = {{PinDirection::Input, "VMR Input0"}};
    ASSERT_TRUE(graph.Build(kOwner, Options()));
    EXPECT_TRUE(graph.SystemGraph());
    // Two demultiplexers appear because the outside one is tried first and its failure starts the
    // switch. The capture filter is created once and kept. Neither a deinterlacer nor a grabber is
    // created.
    EXPECT_EQ(framework.CallsStartingWith("CreateFilter"),
              (std::vector<std::string>{
                  "CreateFilter Capture {B0380267-8077-48E1-AAA7-ABA456C200C5}",
                  "CreateFilter Demultiplexer {AD119551-E651-4587-823E-B0AC997984AD}",
                  "CreateFilter Demultiplexer {AFB6C280-2C41-11D3-8A60-0000F81E0E4A}",
                  "CreateFilter VideoDecoder {212690FB-83E5-4526-8FD7-74478B7939CD}",
                  "CreateFilter VideoRenderer {51B4ABF3-748F-4E3B-A276-C828330E926A}",
                  "CreateFilter AudioDecoder {E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}",
                  "CreateFilter AudioRenderer {79376820-07D0-11CF-A24D-0020AFD79767}",
              }));
    EXPECT_EQ(framework.CallsStartingWith("CreateStreamPin"),
              (std::vector<std::string>{"CreateStreamPin Video 0 224",
                                        "CreateStreamPin Audio 1 192"}));
    // The private commands belong to the outside demultiplexer and deinterlacer, which are not
    // part of this graph.
    EXPECT_TRUE(framework.CallsStartingWith("Private").empty());
    // The mixer is set up, and told the deinterlacing setting, before anything connects.
    const int setUp = framework.IndexOf("SetUpMixingRenderer");
    // IndexOf gives -1 for a missing line, and -1 would satisfy the "less than" below. Once this
    // is ruled out, each comparison also proves that the later line exists.
    ASSERT_NE(setUp, -1);
    EXPECT_LT(setUp, framework.IndexOf("SetRendererDeinterlacing 1"));
    EXPECT_LT(framework.IndexOf("SetRendererDeinterlacing 1"),
              framework.IndexOf("Connect Capture.PS -> Demultiplexer.Input"));
    EXPECT_NE(framework.IndexOf("QueryFilter VideoRenderer IBasicVideo"), -1);
    // Five connections remain of the seven: the decoder feeds the renderer directly, because the
    // mixer does the deinterlacing.
    EXPECT_EQ(framework.CallsStartingWith("Connect"),
              (std::vector<std::string>{
                  "Connect Capture.PS -> Demultiplexer.Input",
                  "Connect Demultiplexer.Video -> VideoDecoder.Video Input",
                  "Connect VideoDecoder.Video Output -> VideoRenderer.VMR Input0",
                  "Connect Demultiplexer.Audio -> AudioDecoder.XForm In",
                  "Connect AudioDecoder.XForm Out -> AudioRenderer.Audio Input pin (rendered)",
              }));
    // The same tail as the prescribed graph: window owner, style, position.
    const std::vector<std::string> tail(framework.calls.end() - 5, framework.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "put_Owner 9", "put_MessageDrain 9",
                        "put_WindowStyle WS_CHILD|WS_CLIPSIBLINGS|WS_CLIPCHILDREN",
                        "SetNotifyWindow 9 32769 0", "SetWindowPosition 0 0 768 576"}));
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"step 502", "step 503", "step 505",
                                                        "step 504", "step 506"}));

    // 'D' reaches the mixer; a snapshot is the renderer's picture.
    graph.SetDeinterlacing(false);
    EXPECT_EQ(framework.calls.back(), "SetRendererDeinterlacing 0");
    framework.rendererImage = std::vector<uint8_t>{1, 2, 3};
    EXPECT_EQ(graph.RendererImage(), framework.rendererImage);
    // There is no grabber in this graph, so GrabFrame stays empty even though capture is enabled;
    // the picture has to come from RendererImage.
    EXPECT_FALSE(graph.GrabFrame().has_value());
    graph.Run();
    EXPECT_EQ(framework.calls.back(), "Run");

    // The log names the graph and every step with its result.
    ASSERT_GE(messages.log.size(), 2u);
    // The first log line shows that the outside filters were attempted. Their failure is written
    // to the log only, as the list of shown messages above contains no error.
    EXPECT_EQ(messages.log[0], "graph: outside filters");
    EXPECT_NE(std::find(messages.log.begin(), messages.log.end(),
                        "graph: system components (the outside demultiplexer is not registered)"),
              messages.log.end());
    EXPECT_NE(std::find(messages.log.begin(), messages.log.end(),
                        "CreateFilter Demultiplexer {AD119551-E651-4587-823E-B0AC997984AD}: "
                        "Fehlercode 0x80040217: Keine Verbindung"),
              messages.log.end());
    EXPECT_NE(std::find(messages.log.begin(), messages.log.end(),
                        "Connect VideoDecoder.Video Output -> VideoRenderer.VMR Input0: ok"),
              messages.log.end());
    // Switching the deinterlacing, taking pictures and running after the build have added no log
    // lines.
    EXPECT_EQ(messages.log.back(), "graph built");
}

TEST_F(PlaybackGraphTest, WithoutCaptureTheSystemGraphTakesNoPictureInterface)
{
    framework.unregistered = {kOutsideDemultiplexer};
    GraphBuildOptions options = Options();
    options.captureEnabled = false;
    options.deinterlacerOn = false;
    ASSERT_TRUE(graph.Build(kOwner, options));
    // IBasicVideo serves only for taking pictures. Without capture it is not even requested, so
    // its absence could not make the build fail, and RendererImage gives nothing.
    EXPECT_EQ(framework.IndexOf("QueryFilter VideoRenderer IBasicVideo"), -1);
    EXPECT_NE(framework.IndexOf("SetRendererDeinterlacing 0"), -1);
    EXPECT_FALSE(graph.RendererImage().has_value());
    EXPECT_EQ(framework.CallsStartingWith("Connect").size(), 5u);
}

// Each step of the system graph has its own message, with the error's code and text; without
// either demultiplexer it is the outside package's message, without the decoders the media
// features'.
TEST_F(PlaybackGraphTest, EachSystemGraphFailureShowsItsOwnMessage)
{
    // This ending is expected for most steps. Messages 1002, 1010, 1021 and 1041 are shown without
    // it.
    const std::string error = " Fehlercode 0x80040217: Keine Verbindung";
    struct Case {
        // These are missing in addition to the outside demultiplexer, which the loop adds for
        // every case.
        std::vector<std::string> unregistered;
        const char* failAt;
        std::string shown;
    };
    // The demultiplexer case spells out the whole identifier: the failed attempt at the outside
    // one begins with the same words, and a shorter text would match that call first. An
    // unregistered decoder gives 1041, whereas one whose creation fails otherwise gives 1042 or
    // 1046.
    const Case cases[] = {
        {{"{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}"}, "", "error 1010 owner 7"},
        {{"{212690FB-83E5-4526-8FD7-74478B7939CD}"}, "", "error 1041 owner 7"},
        {{"{E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9}"}, "", "error 1041 owner 7"},
        {{"{51B4ABF3-748F-4E3B-A276-C828330E926A}"}, "", "error 1044 owner 7" + error},
        {{}, "CreateFilter Demultiplexer {AFB6C280-2C41-11D3-8A60-0000F81E0E4A}",
         "error 1039 owner 7" + error},
        {{}, "AddFilter Demultiplexer", "error 1040 owner 7" + error},
        {{}, "CreateFilter VideoDecoder", "error 1042 owner 7" + error},
        {{}, "AddFilter VideoDecoder", "error 1043 owner 7" + error},
        {{}, "CreateFilter VideoRenderer", "error 1044 owner 7" + error},
        {{}, "AddFilter VideoRenderer", "error 1045 owner 7" + error},
        {{}, "CreateFilter AudioDecoder", "error 1046 owner 7" + error},
        {{}, "AddFilter AudioDecoder", "error 1047 owner 7" + error},
        {{}, "CreateFilter AudioRenderer", "error 1048 owner 7" + error},
        {{}, "AddFilter AudioRenderer", "error 1049 owner 7" + error},
        {{}, "QueryGraph IVideoWindow", "error 1002 owner 7"},
        {{}, "QueryFilter Demultiplexer IMpeg2Demultiplexer", "error 1050 owner 7" + error},
        {{}, "CreateStreamPin Audio", "error 1050 owner 7" + error},
        {{}, "QueryFilter VideoRenderer IVMRFilterConfig9", "error 1051 owner 7" + error},
        {{}, "SetUpMixingRenderer", "error 1051 owner 7" + error},
        {{}, "QueryFilter VideoRenderer IVMRDeinterlaceControl9", "error 1051 owner 7" + error},
        {{}, "QueryFilter VideoRenderer IBasicVideo", "error 1051 owner 7" + error},
        {{}, "QueryFilter AudioRenderer", "error 1021 owner 7"},
        {{}, "Connect Capture", "error 1052 owner 7" + error},
        {{}, "Connect Demultiplexer.Video", "error 1053 owner 7" + error},
        {{}, "Connect VideoDecoder", "error 1054 owner 7" + error},
        {{}, "Connect Demultiplexer.Audio", "error 1055 owner 7" + error},
        {{}, "Connect AudioDecoder", "error 1056 owner 7" + error},
    };
    for (const Case& c : cases) {
        // Where both texts are filled or one is empty, joining them names the case; a missing
        // component has no failing call to show.
        SCOPED_TRACE(c.failAt + (c.unregistered.empty() ? "" : c.unregistered[0]));
        RecordingFramework fw;
        RecordingMessages shown;
        PlaybackGraph g(fw, shown);
        fw.unregistered = {c.unregistered.begin(), c.unregistered.end()};
        fw.unregistered.insert(kOutsideDemultiplexer);
        fw.failAt = c.failAt;
        EXPECT_FALSE(g.Build(kOwner, Options()));
        EXPECT_FALSE(g.Complete());
        ASSERT_FALSE(shown.shown.empty());
        EXPECT_EQ(shown.shown.back(), c.shown);
        // The switch from the outside filters must not show an error of its own, so the user sees
        // a single message.
        EXPECT_EQ(CountOf(shown.shown, "error"), 1u);
    }
}

TEST(StreamFormatTest, DemultiplexerPinsCarryCompleteFormatBlocks)
{
    namespace f = media::mpeg2_video_format;
    const std::vector<uint8_t> video = media::Mpeg2VideoFormat(720, 576);
    ASSERT_EQ(video.size(), f::kSize);
    const uint8_t* v = video.data();
    // Both rectangles hold left, top, right and bottom in that order and cover the full 720 by 576
    // picture.
    for (size_t rect : {f::kSourceRect, f::kTargetRect}) {
        EXPECT_EQ(GetUInt32LE(v + rect), 0u);
        EXPECT_EQ(GetUInt32LE(v + rect + 4), 0u);
        EXPECT_EQ(GetUInt32LE(v + rect + 8), 720u);
        EXPECT_EQ(GetUInt32LE(v + rect + 12), 576u);
    }
    // The unit is 100 nanoseconds: 400000 of them are 40 ms, or 25 pictures a second. The value
    // has 64 bits, so the upper half is checked to be zero.
    EXPECT_EQ(GetUInt32LE(v + f::kAvgTimePerFrame), 400000u);
    EXPECT_EQ(GetUInt32LE(v + f::kAvgTimePerFrame + 4), 0u);
    // The shape of the shown picture is 4:3, which differs from the 5:4 that 720 by 576 would
    // suggest.
    EXPECT_EQ(GetUInt32LE(v + f::kAspectX), 4u);
    EXPECT_EQ(GetUInt32LE(v + f::kAspectY), 3u);
    // The embedded bitmap header starts with its own size of 40 bytes, followed by width and
    // height.
    EXPECT_EQ(GetUInt32LE(v + f::kBitmapHeader), 40u);
    EXPECT_EQ(GetUInt32LE(v + f::kBitmapHeader + 4), 720u);
    EXPECT_EQ(GetUInt32LE(v + f::kBitmapHeader + 8), 576u);
    // No sequence header is supplied, so its length has to be zero for readers not to look for
    // bytes beyond the block.
    EXPECT_EQ(GetUInt32LE(v + f::kSequenceHeaderBytes), 0u);
    EXPECT_EQ(GetUInt32LE(v + f::kProfile), f::kMainProfile);
    EXPECT_EQ(GetUInt32LE(v + f::kLevel), f::kMainLevel);

    const std::vector<uint8_t> audio = MpegAudioFormat();
    // The 18 bytes of the basic wave format and the 22 extra bytes announced at offset 16 make up
    // the 40.
    ASSERT_EQ(audio.size(), 40u);
    const uint8_t* a = audio.data();
    EXPECT_EQ(GetUInt16LE(a), 0x50u);
    EXPECT_EQ(GetUInt32LE(a + 4), 48000u);
    // This must agree with the bit rate at offset 20: 192000 / 8 = 24000.
    EXPECT_EQ(GetUInt32LE(a + 8), 24000u);  // average bytes per second
    EXPECT_EQ(GetUInt16LE(a + 12), 1u);     // block alignment
    EXPECT_EQ(GetUInt16LE(a + 16), 22u);    // the extra bytes: the whole block is described
    EXPECT_EQ(GetUInt16LE(a + 18), 2u);     // Layer II
    EXPECT_EQ(GetUInt32LE(a + 20), 192000u);
}

}  // namespace
}  // namespace satlyx::viewer::testing

namespace satlyx::viewer {
namespace {

// Parameter 19 carries the audio PID in the low and the video PID in the high 32 bits.
TEST(ForcedPidsTest, PidPacking)
{
    struct Case {
        TransponderPids pids;
        int64_t value;
    };
    // The first case packs video 0x65 and audio 0x66 into 0x6500000066. The last two leave one
    // identifier at zero: audio 0x200 alone stays 0x200, while video 0x200 alone moves up 32 bits
    // to 0x20000000000.
    const Case cases[] = {
        {{0x65, 0x66}, 0x0000006500000066LL},
        {{0x1FFF, 0x0001}, 0x00001FFF00000001LL},
        {{0, 0x200}, 0x200LL},
        {{0x200, 0}, 0x20000000000LL},
    };
    for (const Case& c : cases) EXPECT_EQ(ForcedPidsValue(c.pids), c.value) << c.pids.video;
}

// One identifier alone is handed to the filter, yet keeps the receiver's guide.
TEST(ForcedPidsTest, BothSetAndAnySetDifferForOneIdentifier)
{
    struct Case {
        TransponderPids pids;
        bool both;
        bool any;
    };
    // Zero means not set. A single identifier makes AnyPidSet true and BothPidsSet false,
    // whichever of the two it is, so the functions must not be swapped for each other.
    const Case cases[] = {
        {{0, 0}, false, false},
        {{0x65, 0}, false, true},
        {{0, 0x66}, false, true},
        {{0x65, 0x66}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BothPidsSet(c.pids), c.both) << c.pids.video << " " << c.pids.audio;
        EXPECT_EQ(AnyPidSet(c.pids), c.any) << c.pids.video << " " << c.pids.audio;
    }
}

}  // namespace
}  // namespace satlyx::viewer
