/*
 * Captures the stream of a networked receiver into a file or standard output, or answers a single
 * query about its channels. Both entry points first probe the receiver's web port and then build a
 * CaptureSetup, which ties services, receiver access, stream session and filter together. A
 * capture starts the filter with Pause and then Run, after which the calling thread polls the
 * session's output queue, passes the blocks through a UnitWriter to the descriptor and finally
 * calls Stop. A query works through the filter's numbered parameters alone and calls neither Pause
 * nor Run.
 */
#include "tools/satlyx-capture/capture_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/filter/capture_filter.h"
#include "capture/receiver/receiver_access.h"
#include "capture/stream/stream_session.h"
#include "common/net/socket.h"
#include "tools/satlyx-capture/status_text.h"
#include "tools/satlyx-capture/unit_writer.h"

namespace satlyx::capture {
namespace {

using Clock = std::chrono::steady_clock;

// How often the output queue is looked at when it was empty. The queue holds seconds of stream,
// so a file or a pipe loses nothing by a longer pause, and the process wakes less often.
constexpr auto kOutputPoll = std::chrono::milliseconds(40);

void Error(const std::string& message)
{
    std::fprintf(stderr, "satlyx-capture: %s\n", message.c_str());
}

// The system's services, with the filter's diagnostic lines kept (and shown with --verbose).
class ToolServices final : public PlatformServices {
   public:
    explicit ToolServices(bool verbose) : verbose_(verbose) {}
    uint32_t NowMs() override { return system_.NowMs(); }
    void PumpingWait(uint32_t ms) override { system_.PumpingWait(ms); }
    void Sleep(uint32_t ms) override { system_.Sleep(ms); }
    void SignalEvent(uint64_t handle) override { system_.SignalEvent(handle); }
    void DebugLine(std::string_view line) override
    {
        // The lock covers the print as well as the list, so lines reported from different threads
        // neither damage the vector nor mix on stderr.
        std::lock_guard guard(lock_);
        // The view need not outlive this call, so the text is copied for later searches by Said.
        // The list is kept as long as the services object lives.
        lines_.emplace_back(line);
        // A string_view has no terminating zero, so the length is passed along. No newline is
        // added; the line has to bring its own.
        if (verbose_) std::fprintf(stderr, "%.*s", static_cast<int>(line.size()), line.data());
    }
    // Tells whether any diagnostic line so far contains the text. RunCapture uses it to find the
    // cause of a failed start that the CallResult does not name, so its search texts must match
    // the filter's wording exactly.
    bool Said(std::string_view text)
    {
        std::lock_guard guard(lock_);
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

   private:
    PlatformServices& system_ = SystemServices();
    bool verbose_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// The filter with the real receiver and streaming behind it, configured from the options the way
// a media application configures it through its parameters.
struct CaptureSetup {
    explicit CaptureSetup(const CaptureOptions& options)
        : services(options.verbose),
          receiver(services),
          session(services, SessionOptions(options)),
          filter(receiver, session, services, Defaults(options))
    {
        filter.SetParameter(24, options.udp ? 1 : 0);
        filter.SetParameter(4, options.stopPlayback ? 1 : 0);
        filter.SetParameter(18, options.skipPreparation ? 1 : 0);
        filter.SetParameter(25, options.webPort);
        if (options.pids) {
            // The video PID goes into the upper 32 bits and the audio PID into the lower: 0x100
            // and 0x101 become 0x0000010000000101. The first must be widened before the shift, as
            // shifting a 32-bit value by 32 is undefined.
            filter.SetParameter(19, static_cast<int64_t>(uint64_t{options.pids->first} << 32 |
                                                         options.pids->second));
        }
    }

    static StreamSessionOptions SessionOptions(const CaptureOptions& options)
    {
        StreamSessionOptions session;
        session.videoUdpPort = static_cast<uint16_t>(options.udpPort);
        // The audio port is derived, not configured: a video port of 30000 puts audio on 30001.
        session.audioUdpPort = static_cast<uint16_t>(options.udpPort + 1);
        return session;
    }

    static CaptureFilterDefaults Defaults(const CaptureOptions& options)
    {
        CaptureFilterDefaults defaults;
        defaults.host = options.host;
        defaults.login = options.login;
        defaults.password = options.password;
        defaults.streamPort = options.streamPort;
        defaults.webPort = options.webPort;
        defaults.telnetPort = options.telnetPort;
        return defaults;
    }

    // The order of these members matters: they are constructed from top to bottom and destroyed in
    // reverse. The services come first because the other three are built with them, and the filter
    // comes last because it is given all the others.
    ToolServices services;
    NetworkReceiverAccess receiver;
    StreamSession session;
    CaptureFilter filter;
};

// One clear line when the receiver's control API cannot be reached at all.
bool CheckReachable(const CaptureOptions& options)
{
    // Catches white space before the resolver is asked, so a mistyped argument gets its own
    // message.
    if (options.host.find_first_of(" \t\r\n") != std::string::npos) {
        Error("'" + options.host + "' is not a host name or address");
        return false;
    }
    auto address = net::ResolveIpv4(options.host);
    if (!address || address->value == 0) {
        Error("cannot resolve the receiver address '" + options.host + "'");
        return false;
    }
    // The connection serves only as a test; no request is sent over it. It tries the web port, not
    // the stream port, so a capture can still fail later in Pause.
    net::Socket probe = net::Socket::OpenTcp();
    if (!probe.IsOpen() || !probe.Connect(*address, static_cast<uint16_t>(options.webPort), 5000)) {
        Error("the receiver " + options.host + " does not answer on port " +
              std::to_string(options.webPort));
        return false;
    }
    return true;
}

// Writes everything or reports that the output is gone (a closed pipe, a full disk).
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    // Partial writes advance the pointer and shrink the size until nothing is left; an interrupted
    // call is repeated with the same bytes.
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Has to agree with PinsFor: this picks how the UnitWriter treats the bytes, while PinsFor picks
// which pin produces them.
StreamKind KindOf(Elementary elementary)
{
    switch (elementary) {
        case Elementary::Video:
            return StreamKind::VideoElementary;
        case Elementary::Audio:
            return StreamKind::AudioElementary;
        case Elementary::None:
            break;
    }
    return StreamKind::ProgramStream;
}

// Connects exactly one pin; the flags stand for program stream, video and audio in that order.
PinConnections PinsFor(Elementary elementary)
{
    switch (elementary) {
        case Elementary::Video:
            return {false, true, false};
        case Elementary::Audio:
            return {false, false, true};
        case Elementary::None:
            break;
    }
    return {true, false, false};
}

// The callback that Pause, Run and Stop are given. There is no media framework around this tool,
// so it does nothing and reports success.
CallResult Framework()
{
    return CallResult::Ok;
}

}  // namespace

int RunCapture(const CaptureOptions& options, const std::atomic<bool>& interrupted)
{
    // Comes before the output is opened, because O_TRUNC would otherwise empty an existing file
    // even though the receiver cannot be reached.
    if (!CheckReachable(options)) return 1;

    // Standard output belongs to the process, so the later closes skip it.
    int fd = STDOUT_FILENO;
    if (options.output != "-") {
        fd = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            Error("cannot write " + options.output + ": " + std::strerror(errno));
            return 1;
        }
    }

    CaptureSetup setup(options);
    CaptureFilter& filter = setup.filter;
    const CallResult started = filter.Pause(PinsFor(options.elementary), Framework);
    if (started != CallResult::Ok) {
        // The specific causes found in the diagnostic lines are tried first, then the Refused
        // result, and the general message is left for the rest.
        if (setup.services.Said("No valid pid(s)")) {
            Error("the receiver named no usable PID (No valid pid(s), ABORTED !)");
        } else if (setup.services.Said("is in use, ABORTED")) {
            Error("another program holds the UDP port for the stream (--udp-port moves it)");
        } else if (started == CallResult::Refused) {
            Error("the receiver answered but refused the stream connection to " + options.host);
        } else {
            Error(
                "the receiver did not start streaming (a control request or a stream "
                "connection to " +
                options.host + " failed)");
        }
        filter.Stop(Framework);  // gives the receiver its playback back
        if (fd != STDOUT_FILENO) ::close(fd);
        return 1;
    }
    filter.Run(Framework);

    StatusText status;
    // The upper limit for one read from the queue, equal to 72 packs of 2048 bytes.
    std::vector<uint8_t> block(147456);
    uint64_t written = 0;
    // The callback refers to the written counter by reference, so the counter must outlive the
    // writer.
    UnitWriter output(KindOf(options.elementary), [fd, &written](const uint8_t* data, size_t n) {
        written += n;
        return WriteAll(fd, data, n);
    });
    int exitCode = 0;
    // A steady clock keeps the duration and the time limits unaffected when the system time is
    // changed.
    const auto start = Clock::now();
    auto lastData = start;
    auto nextStatus = start + std::chrono::seconds(1);
    const auto duration = std::chrono::duration<double>(options.durationSeconds);
    for (;;) {
        auto now = Clock::now();
        if (interrupted) break;
        // A duration of zero means no limit, hence the test before the comparison.
        if (options.durationSeconds > 0 && now - start >= duration) break;
        if (setup.session.GaveUp()) {
            Error("the receiver's stream broke off and did not come back within 15 seconds");
            exitCode = 1;
            break;
        }
        // While the stream thread asks the receiver again, its own give-up bounds the wait; the
        // output's wait starts once the streams are back.
        if (setup.session.Reconnecting()) lastData = now;
        // Catches a connection that stays up but delivers nothing. If the last data came at second
        // 10, the first pass after second 25 ends the capture with exit code 1.
        if (now - lastData > std::chrono::seconds(15)) {
            Error("no data from the receiver for 15 seconds");
            exitCode = 1;
            break;
        }
        // The queue is fetched anew on each pass and may be null; that counts as no data, so the
        // loop sleeps and looks again.
        SampleQueue* queue = setup.session.OutputQueue();
        size_t available = queue ? queue->AvailableCount(0) : 0;
        if (available > 0) {
            // Reads at most one block and does not sleep after it, so a backlog drains quickly: of
            // 200000 bytes, 147456 go out now and 52544 on the next pass.
            size_t n = queue->Read(0, block.data(), std::min(available, block.size()));
            if (!output.Write(block.data(), n)) {
                break;  // the reader went away: stop as asked
            }
            lastData = now;
        } else {
            std::this_thread::sleep_for(kOutputPoll);
        }
        if (now >= nextStatus) {
            // Advances from the planned time, not from now, so the one-second rhythm does not
            // drift. After a long blocking write, the overdue lines follow on successive passes.
            nextStatus += std::chrono::seconds(1);
            int64_t audio = 0;
            int64_t video = 0;
            int64_t resyncs = 0;
            int64_t word = 0;
            // Parameter 14 fills audio first and video second, whereas Update below takes video
            // first.
            filter.GetParameter(14, &audio, &video);
            filter.GetParameter(12, &resyncs, &word);
            std::string line = status.Update(video, audio, resyncs, word);
            // Over UDP: how often datagrams went missing.
            if (options.udp) line += "  Gaps: " + std::to_string(setup.session.StreamGaps());
            if (setup.session.StreamBreaks() > 0) {
                line += "  Breaks: " + std::to_string(setup.session.StreamBreaks());
            }
            if (setup.session.Reconnecting()) line += "  reconnecting to the receiver ...";
            if (!options.quiet) std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    int64_t resyncs = 0;
    int64_t word = 0;
    // The closing figures are taken before Stop, so they do not depend on what stopping leaves in
    // the filter and session.
    filter.GetParameter(12, &resyncs, &word);
    std::chrono::duration<double> took = Clock::now() - start;
    const uint64_t received =
        setup.session.Statistics().VideoBytes() + setup.session.Statistics().AudioBytes();
    const uint64_t gaps = setup.session.StreamGaps();
    // Every way out of the loop leads here, so the filter is stopped after an error, an interrupt
    // or a closed pipe alike.
    filter.Stop(Framework);
    if (fd != STDOUT_FILENO) ::close(fd);
    if (!options.quiet) {
        std::fprintf(stderr,
                     "satlyx-capture: wrote %llu bytes in %.1f s from %llu bytes received, "
                     "%lld resyncs, %llu stream gaps\n",
                     static_cast<unsigned long long>(written), took.count(),
                     static_cast<unsigned long long>(received), static_cast<long long>(resyncs),
                     static_cast<unsigned long long>(gaps));
    }
    return exitCode;
}

int RunQuery(const CaptureOptions& options)
{
    if (!CheckReachable(options)) return 1;
    CaptureSetup setup(options);
    CaptureFilter& filter = setup.filter;
    switch (options.query) {
        case Query::ListChannels: {
            char name[CaptureFilter::kTextField];
            // An index of -1 asks for the extent of the list: the call puts the last channel's
            // index into the same variable. If 41 comes back, the loop makes 42 requests, from 0
            // to 41.
            int64_t index = -1;
            if (filter.GetParameter(6, name, &index) != CallResult::Ok) {
                Error("the receiver did not send its channel list");
                return 1;
            }
            const int64_t last = index;
            for (int64_t i = 0; i <= last; ++i) {
                // The call takes the index by pointer and may change it, so it is set again from
                // the loop counter each time. An entry that cannot be read is left out without
                // ending the listing.
                index = i;
                if (filter.GetParameter(6, name, &index) == CallResult::Ok) {
                    std::printf("%lld\t%s\n", static_cast<long long>(index), name);
                }
            }
            return 0;
        }
        case Query::Zap:
            if (filter.SetParameter(7, options.zapChannel) != CallResult::Ok) {
                Error("the receiver did not switch to channel " +
                      std::to_string(options.zapChannel));
                return 1;
            }
            // The picture size and aspect are read from the filter only after the switch has
            // succeeded.
            std::printf("channel %d: %dx%d %s\n", options.zapChannel, filter.PictureWidth(),
                        filter.PictureHeight(), filter.Aspect4by3() ? "4:3" : "16:9");
            return 0;
        case Query::CurrentEvent: {
            int64_t channel = 0;
            if (filter.GetParameter(8, &channel, nullptr) != CallResult::Ok) {
                Error("the receiver named no current channel");
                return 1;
            }
            char line[CaptureFilter::kTextField];
            // Parameter 9 uses one buffer both ways: the channel value goes in through its first
            // eight bytes and the text comes back over them. Copying with memcpy avoids writing an
            // int64_t through a char array that may not be aligned for it.
            std::memcpy(line, &channel, sizeof channel);
            if (filter.GetParameter(9, line, line) != CallResult::Ok) {
                // Only the low 32 bits of the channel value are shown.
                Error("no programme information for channel " +
                      std::to_string(static_cast<uint32_t>(channel)));
                return 1;
            }
            std::printf("%s\n", line);
            return 0;
        }
        case Query::None:
            break;
    }
    return 0;
}

}  // namespace satlyx::capture
