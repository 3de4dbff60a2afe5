// Runs the capture filter in Wine's filter graph manager with file sinks on the chosen pins,
// against a receiver (the simulator) on loopback, and reports what arrived.
//
//   capture_graph_runner --host 127.0.0.9 --web-port 18080 --pins PS,Video --seconds 20
//                        --out DIR [--udp] [--until-abort]
//
// Per pin it writes DIR/<pin>.bin (the bytes; not for "Video") and DIR/<pin>.samples (size, start,
// end, discontinuity, sync point per sample); DIR/events.txt lists the graph's event codes and
// DIR/picture.txt the picture size the filter read. Exit code 0 when the graph ran and stopped.

#include <control.h>
#include <evcode.h>
#include <strmif.h>
#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/capture/file_sink_filter.h"
#include "tests/wine/capture/wine_test_support.h"

using namespace satlyx::wine_test;

namespace {

// Reads the options, registers and creates the filter, sets its parameters, connects one file sink
// to each requested pin and runs the graph until the time is up or, if asked, until an abort
// event. The order in main matters: parameters come before the graph, connections before Run, and
// the release of all references before CoUninitialize. The list of sinks runs parallel to the list
// of pins, so one index means the same pin in both. A failure on a checked step ends main through
// Fail with exit code 1; unusable options give 2.
struct Options {
    std::string host = "127.0.0.1";
    int64_t webPort = 80;
    bool udp = false;
    std::vector<std::string> pins;
    int seconds = 20;
    std::string out = ".";
    bool untilAbort = false;
};

// An option that needs a value but comes last fails its hasValue test and ends in the branch for
// unknown options. Success also requires at least one pin, so main never builds a graph without a
// sink.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--host" && hasValue)
            options.host = argv[++i];
        else if (arg == "--web-port" && hasValue)
            options.webPort = std::atoll(argv[++i]);
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::atoi(argv[++i]);
        else if (arg == "--out" && hasValue)
            options.out = argv[++i];
        else if (arg == "--udp")
            options.udp = true;
        else if (arg == "--until-abort")
            options.untilAbort = true;
        else if (arg == "--pins" && hasValue) {
            std::string list = argv[++i];
            // For "PS,Video" the first comma is at 2, so "PS" is added and start becomes 3; no
            // comma follows, so "Video" is added up to 8 and start becomes 9, past the size of 8.
            // Empty pieces, as in "PS,,Video", are skipped.
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = list.find(',', start);
                const size_t end = comma == std::string::npos ? list.size() : comma;
                if (end > start) options.pins.push_back(list.substr(start, end - start));
                start = end + 1;
            }
        } else {
            std::fprintf(stderr, "capture_graph_runner: unknown or incomplete option %s\n",
                         arg.c_str());
            return false;
        }
    }
    return !options.pins.empty();
}

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const char* what, HRESULT hr)
{
    std::fprintf(stderr, "capture_graph_runner: %s failed (0x%08lX)\n", what,
                 static_cast<unsigned long>(hr));
    return 1;
}

// Turns each byte into one wide character, which is right for plain ASCII such as the pin names.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: capture_graph_runner --host A --web-port N --pins P[,P] "
                     "--seconds S --out DIR [--udp] [--until-abort]\n");
        return 2;
    }
    CoInitialize(nullptr);
    // Has to come before the creation below, which finds the module through its class entry.
    HRESULT hr = RegisterCaptureModule();
    if (FAILED(hr)) return Fail("DllRegisterServer", hr);

    ComPtr<IBaseFilter> capture;
    hr = CoCreateInstance(CLSID_SATLYXCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          capture.ReceiveVoid());
    if (FAILED(hr)) return Fail("creating the capture filter", hr);
    ComPtr<ISATLYXCapture> parameters;
    capture->QueryInterface(IID_ISATLYXCapture, parameters.ReceiveVoid());
    // As the viewer does: no telnet preparation, then transport, receiver and port.
    parameters->SetParameter(18, 1);
    parameters->SetParameter(24, options.udp ? 1 : 0);
    SetText(*parameters.Get(), 1, options.host.c_str());
    parameters->SetParameter(25, options.webPort);
    int64_t width = 0;
    int64_t height = 0;
    // Both values start at 0, so if the call writes nothing the file says "0 0".
    parameters->GetParameter(15, &width, &height);
    if (std::FILE* picture = std::fopen((options.out + "/picture.txt").c_str(), "w")) {
        std::fprintf(picture, "%lld %lld\n", static_cast<long long>(width),
                     static_cast<long long>(height));
        std::fclose(picture);
    }

    ComPtr<IGraphBuilder> graph;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          graph.ReceiveVoid());
    if (FAILED(hr)) return Fail("creating the filter graph", hr);
    hr = graph->AddFilter(capture.Get(), L"SATLYX Capture");
    if (FAILED(hr)) return Fail("adding the capture filter", hr);

    std::vector<ComPtr<IBaseFilter>> sinks;
    for (const std::string& name : options.pins) {
        ComPtr<IPin> output;
        hr = capture->FindPin(Wide(name).c_str(), output.Receive());
        if (FAILED(hr)) return Fail(("finding pin " + name).c_str(), hr);
        // Colour bars arrive unpaced, hundreds of megabytes a second: only their sample lines.
        const std::string data = name == "Video" ? "" : options.out + "/" + name + ".bin";
        IBaseFilter* sink = FileSinkFilter::Create(Wide(name + " sink"), data,
                                                   options.out + "/" + name + ".samples");
        sinks.emplace_back(sink);
        // The raw pointer is still used after this Release, so the list must have taken its own
        // reference first.
        sink->Release();
        hr = graph->AddFilter(sink, Wide(name + " sink").c_str());
        if (FAILED(hr)) return Fail("adding a sink", hr);
        ComPtr<IPin> input;
        sink->FindPin(L"In", input.Receive());
        // Joins exactly these two pins. An ordinary Connect could let the graph insert other
        // filters between them, and the sink would no longer record what the pin delivers.
        hr = graph->ConnectDirect(output.Get(), input.Get(), nullptr);
        if (FAILED(hr)) return Fail(("connecting pin " + name).c_str(), hr);
    }

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid());
    graph->QueryInterface(IID_IMediaEvent, events.ReceiveVoid());
    hr = control->Run();
    if (FAILED(hr)) return Fail("IMediaControl::Run", hr);

    // If the log cannot be opened the run goes on: events are still fetched and freed, just not
    // written.
    std::FILE* eventLog = std::fopen((options.out + "/events.txt").c_str(), "w");
    const DWORD started = GetTickCount();
    bool aborted = false;
    // The unsigned subtraction stays right when the tick counter wraps to zero. For 20 seconds the
    // limit is 20000 milliseconds.
    while (GetTickCount() - started < static_cast<DWORD>(options.seconds) * 1000 && !aborted) {
        long code = 0;
        LONG_PTR param1 = 0;
        LONG_PTR param2 = 0;
        // Waits up to 100 milliseconds for an event, so the loop neither spins nor overruns the
        // time limit by much.
        if (events->GetEvent(&code, &param1, &param2, 100) == S_OK) {
            if (eventLog)
                std::fprintf(eventLog, "%ld 0x%08lX\n", code, static_cast<unsigned long>(param1));
            // Event parameters can own memory or references, so they are freed for each event
            // fetched, and only after logging.
            events->FreeEventParams(code, param1, param2);
            aborted = options.untilAbort && code == EC_ERRORABORT;
        }
    }
    if (eventLog) std::fclose(eventLog);

    hr = control->Stop();
    OAFilterState state = State_Running;
    // Stopping may finish later than the call, so this waits up to 5 seconds. State starts as
    // running, so if no state is delivered the exit code is 1.
    control->GetState(5000, &state);
    std::printf("stopped 0x%08lX state %ld\n", static_cast<unsigned long>(hr), state);
    for (size_t i = 0; i < sinks.size(); ++i) {
        // The downcast is valid because each entry of the list came from FileSinkFilter::Create.
        auto* sink = static_cast<FileSinkFilter*>(sinks[i].Get());
        std::printf("%s: %ld samples, %lld bytes\n", options.pins[i].c_str(), sink->Samples(),
                    sink->Bytes());
    }
    // The filters leave the graph only after the stop, since pins refuse to disconnect while their
    // filter is active.
    for (auto& sink : sinks) graph->RemoveFilter(sink.Get());
    graph->RemoveFilter(capture.Get());
    // From here to the graph's Reset all remaining COM references are dropped. Releasing one after
    // CoUninitialize could call into a module that has already been unloaded.
    sinks.clear();
    parameters.Reset();
    capture.Reset();
    control.Reset();
    events.Reset();
    graph.Reset();
    CoUninitialize();
    return state == State_Stopped ? 0 : 1;
}
