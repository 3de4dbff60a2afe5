// How long a viewer waits for the first picture data: the capture filter's start step and a
// program-stream pin worker, driven like the framework drives them, against a receiver (the
// simulator) on loopback. Measures, per run:
//   start:  graph Run -> first program-stream sample delivered;
//   switch: graph Stop -> zap (parameter 7) -> Run -> first sample of the new channel.
// Beside each, the time until the stream's first sequence header reached the pipeline (its video
// queue holds the first picture), which the stream itself sets: the rest is the capture's own.
// Each figure is measured twice in the same process: with the pin's start pause ending as soon
// as the first sample is queued (the product), and with the old fixed 3.5 s pause (reference).
//
//   capture_start_bench --host 127.0.0.9 --web-port 18080 [--runs 3] [--channels 1,2]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/filter/capture_filter.h"
#include "capture/pins/output_queue_reader.h"
#include "capture/pins/sample_filler.h"
#include "capture/receiver/receiver_access.h"
#include "capture/stream/stream_session.h"

namespace satlyx::capture {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// One program-stream pin with its worker thread, as the framework runs it.
class PsPinWorker final : public pins::PinSource, public pins::PinServices {
   public:
    PsPinWorker(StreamSession& session, CaptureFilter& filter, bool fixedPause)
        : session_(session), filter_(filter), fixedPause_(fixedPause)
    {
    }
    ~PsPinWorker() override { Stop(); }

    // The framework's pause: the queue exists by now; the worker starts.
    void Start()
    {
        SampleQueue* queue = session_.OutputQueue();
        reader_ = queue ? std::make_unique<pins::OutputQueueReader>(*queue) : nullptr;
        stop_ = false;
        hasFirst_ = false;
        worker_ = std::thread([this] { Loop(); });
    }
    void Stop()
    {
        stop_ = true;
        if (worker_.joinable()) worker_.join();
        reader_.reset();
    }
    // Waits up to 20 s for the first delivered sample; its time, or none.
    std::optional<Clock::time_point> FirstSample()
    {
        for (int i = 0; i < 20000 && !hasFirst_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!hasFirst_) return std::nullopt;
        return firstSample_;
    }

    bool StreamThreadEnded() const override { return session_.ThreadEnded(); }
    bool RestorePlayback() const override { return filter_.RestorePlayback() != 0; }
    int32_t PictureWidth() const override { return 0; }
    int32_t PictureHeight() const override { return 0; }
    pins::ProgrammeQueue* OutputQueue() override { return reader_.get(); }
    int64_t SampleClock() const override { return static_cast<int64_t>(session_.SampleClock()); }
    void NotifyErrorAbort() override {}
    bool Wait(uint32_t milliseconds) override
    {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (!stop_ && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !stop_;
    }
    uint32_t NowMs() override
    {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Clock::now().time_since_epoch())
                                         .count());
    }

   private:
    void Loop()
    {
        pins::PinSampleFiller filler(pins::PinKind::ProgramStream, *this, *this);
        if (fixedPause_) {
            Wait(pins::kWorkerStartPause);
        } else {
            filler.OnWorkerStart();
        }
        std::vector<uint8_t> buffer(147456);
        while (!stop_) {
            const pins::FilledSample sample =
                filler.Fill(buffer.data(), static_cast<int32_t>(buffer.size()));
            if (!sample.delivered) break;
            if (sample.dataLength > 0 && !hasFirst_) {
                firstSample_ = Clock::now();
                hasFirst_ = true;
            }
        }
    }

    StreamSession& session_;
    CaptureFilter& filter_;
    bool fixedPause_;
    std::unique_ptr<pins::OutputQueueReader> reader_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hasFirst_{false};
    Clock::time_point firstSample_;
};

struct Options {
    std::string host = "127.0.0.1";
    int webPort = 80;
    int runs = 3;
    std::vector<int> channels;
};

struct Figures {
    std::vector<double> startStep;  // Run -> start step done (receiver requests, streams open)
    std::vector<double> start;      // Run -> first sample
    std::vector<double> header;     // Run -> first sequence header in the pipeline
    std::vector<double> restartHeader;  // Run after the zap -> first sequence header
    std::vector<double> stop;       // the stop step (stream end, resume request)
    std::vector<double> zap;        // the zap request alone (the receiver's own switch)
    std::vector<double> restart;    // Run after the zap -> first sample of the new channel
    std::vector<double> switchAll;  // Stop -> first sample of the new channel
};

// Waits (up to 20 s) until the pipeline has seen video; the time of that, or none.
std::optional<Clock::time_point> FirstVideo(const StreamSession& session)
{
    for (int i = 0; i < 20000; ++i) {
        auto status = session.Status();
        if (status && status->videoSeen) return Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Measure(const Options& options, bool fixedPause, Figures& figures)
{
    PlatformServices& services = SystemServices();
    NetworkReceiverAccess receiver(services);
    StreamSession session(services);
    CaptureFilterDefaults defaults;
    defaults.host = options.host;
    defaults.webPort = options.webPort;
    CaptureFilter filter(receiver, session, services, defaults);
    filter.SetParameter(18, 1);  // as the viewer: no telnet preparation
    filter.SetParameter(4, 0);
    PsPinWorker pin(session, filter, fixedPause);
    const PinConnections ps{true, false, false};
    auto basePause = [&] {
        pin.Start();
        return CallResult::Ok;
    };
    auto baseStop = [&] {
        pin.Stop();
        return CallResult::Ok;
    };
    auto ok = [] { return CallResult::Ok; };

    for (int run = 0; run < options.runs; ++run) {
        // Start from Stopped: Run pauses first, then runs.
        const auto begin = Clock::now();
        if (filter.Pause(ps, basePause) != CallResult::Ok) {
            std::fprintf(stderr, "capture_start_bench: the start step failed\n");
            return false;
        }
        const auto started = Clock::now();
        filter.Run(ok);
        auto header = FirstVideo(session);
        auto first = pin.FirstSample();
        if (!first) {
            std::fprintf(stderr, "capture_start_bench: no sample within 20 s\n");
            return false;
        }
        figures.startStep.push_back(Seconds(started - begin));
        figures.start.push_back(Seconds(*first - begin));
        figures.header.push_back(header ? Seconds(*header - begin) : 0);

        // A channel switch: stop, zap, start again.
        const int channel = options.channels[static_cast<size_t>(run) % options.channels.size()];
        const auto switchBegin = Clock::now();
        filter.Stop(baseStop);
        const auto zapBegin = Clock::now();
        if (filter.SetParameter(7, channel) != CallResult::Ok) {
            std::fprintf(stderr, "capture_start_bench: the zap to %d failed\n", channel);
            return false;
        }
        const auto restartBegin = Clock::now();
        figures.stop.push_back(Seconds(zapBegin - switchBegin));
        figures.zap.push_back(Seconds(restartBegin - zapBegin));
        if (filter.Pause(ps, basePause) != CallResult::Ok) {
            std::fprintf(stderr, "capture_start_bench: the start after the switch failed\n");
            return false;
        }
        filter.Run(ok);
        header = FirstVideo(session);
        first = pin.FirstSample();
        if (!first) {
            std::fprintf(stderr, "capture_start_bench: no sample after the switch\n");
            return false;
        }
        figures.switchAll.push_back(Seconds(*first - switchBegin));
        figures.restart.push_back(Seconds(*first - restartBegin));
        figures.restartHeader.push_back(header ? Seconds(*header - restartBegin) : 0);
        filter.Stop(baseStop);
    }
    return true;
}

void Print(const char* name, const Figures& f)
{
    std::vector<double> beyond;
    for (size_t i = 0; i < f.start.size(); ++i) beyond.push_back(f.start[i] - f.header[i]);
    std::printf("%s\n  Run -> first sample %.2f s (of which the start step's receiver requests "
                "%.2f s; first sequence header after %.2f s, first sample %.2f s beyond it)\n"
                "  switch -> first sample of the new channel %.2f s = stop %.2f s + "
                "zap request %.2f s + Run -> first sample %.2f s (header after %.2f s)\n",
                name, Median(f.start), Median(f.startStep), Median(f.header), Median(beyond),
                Median(f.switchAll), Median(f.stop), Median(f.zap), Median(f.restart),
                Median(f.restartHeader));
    std::printf("  per run, Run -> first sequence header / first sample (s):");
    for (size_t i = 0; i < f.start.size(); ++i) std::printf(" %.2f/%.2f", f.header[i], f.start[i]);
    std::printf("\n");
}

}  // namespace
}  // namespace satlyx::capture

int main(int argc, char** argv)
{
    using namespace satlyx::capture;
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--host" && hasValue) {
            options.host = argv[++i];
        } else if (arg == "--web-port" && hasValue) {
            options.webPort = std::atoi(argv[++i]);
        } else if (arg == "--runs" && hasValue) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--channels" && hasValue) {
            for (char* part = std::strtok(argv[++i], ","); part; part = std::strtok(nullptr, ",")) {
                options.channels.push_back(std::atoi(part));
            }
        } else {
            std::fprintf(stderr,
                         "usage: capture_start_bench --host A --web-port N [--runs N] "
                         "[--channels A,B]\n");
            return 2;
        }
    }
    if (options.channels.empty()) options.channels = {2, 1};

    Figures product;
    Figures reference;
    if (!Measure(options, false, product) || !Measure(options, true, reference)) return 1;
    std::printf("medians of %d runs each:\n", options.runs);
    Print("pin start pause ending on data (product):", product);
    Print("fixed 3.5 s pin start pause (reference):", reference);
    std::printf("ratio (reference / product): Run -> first sample %.1f, switch %.1f\n",
                Median(reference.start) / std::max(Median(product.start), 1e-6),
                Median(reference.switchAll) / std::max(Median(product.switchAll), 1e-6));
    return 0;
}
