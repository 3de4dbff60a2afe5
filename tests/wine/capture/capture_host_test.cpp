// The built SATLYXSource.ax in a host that misbehaves the way real hosts do: a WM_QUIT posted
// while the filter pumps messages, the graph released from a handler during Stop, a nested
// receiver request from a handler, the filter destroyed while it runs, a start that fails.
// The receiver is a small one inside this program, on its own 127.0.0.x address.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>
// clang-format off
#include <strmif.h>
#include <control.h>
#include <uuids.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/capture/file_sink_filter.h"
#include "tests/wine/capture/capture_module_environment.h"
#include "tests/wine/capture/wine_test_support.h"

namespace satlyx::wine_test {
namespace {

constexpr uint16_t kStreamPort = 31338;
constexpr HRESULT kBusy = HRESULT_FROM_WIN32(ERROR_BUSY);

// The receiver inside this program needs the socket library beside COM.
class SocketEnvironment : public testing::Environment {
   public:
    void SetUp() override
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    void TearDown() override { WSACleanup(); }
};
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new CaptureModuleEnvironment);
const auto* const kSockets = testing::AddGlobalTestEnvironment(new SocketEnvironment);

SOCKET Listen(const std::string& address, uint16_t port)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        listen(listener, 8) != 0) {
        closesocket(listener);
        return INVALID_SOCKET;
    }
    return listener;
}

uint16_t PortOf(SOCKET socket)
{
    sockaddr_in where{};
    int size = sizeof where;
    getsockname(socket, reinterpret_cast<sockaddr*>(&where), &size);
    return ntohs(where.sin_port);
}

// The receiver's control API and streaming port. Each control request is answered after a
// short delay (so the filter pumps messages meanwhile) and closed; a stream connection is held
// until the filter closes it.
class LoopbackReceiver {
   public:
    LoopbackReceiver()
    {
        for (int attempt = 0; attempt < 20 && web_ == INVALID_SOCKET; ++attempt) {
            address_ = "127.0.0." + std::to_string(20 + (GetCurrentProcessId() + attempt) % 200);
            stream_ = Listen(address_, kStreamPort);
            if (stream_ == INVALID_SOCKET) continue;
            web_ = Listen(address_, 0);
        }
        accepters_.emplace_back([this] { Accept(web_, true); });
        accepters_.emplace_back([this] { Accept(stream_, false); });
    }
    ~LoopbackReceiver()
    {
        stop_ = true;
        for (std::thread& thread : accepters_) thread.join();
        closesocket(web_);
        closesocket(stream_);
        std::lock_guard guard(lock_);
        for (std::thread& thread : connections_) thread.join();
    }

    bool Listening() const { return web_ != INVALID_SOCKET && stream_ != INVALID_SOCKET; }
    const std::string& Address() const { return address_; }
    uint16_t WebPort() const { return PortOf(web_); }
    // The request lines served so far ("GET /control/zapto?getpids HTTP/1.0").
    std::vector<std::string> Requests()
    {
        std::lock_guard guard(lock_);
        return requests_;
    }
    int StreamConnections() const { return streams_; }

   private:
    void Accept(SOCKET listener, bool web)
    {
        while (!stop_) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(listener, &ready);
            timeval wait{0, 20000};
            if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
            SOCKET connection = accept(listener, nullptr, nullptr);
            if (connection == INVALID_SOCKET) continue;
            if (!web) ++streams_;
            std::lock_guard guard(lock_);
            connections_.emplace_back([this, connection, web] {
                web ? Answer(connection) : Hold(connection);
                closesocket(connection);
            });
        }
    }

    std::string ReadHead(SOCKET connection)
    {
        std::string head;
        char chunk[512];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192 && !stop_) {
            const int got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            head.append(chunk, static_cast<size_t>(got));
        }
        return head;
    }

    void Answer(SOCKET connection)
    {
        const std::string head = ReadHead(connection);
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard guard(lock_);
            requests_.push_back(line);
        }
        std::string body = "ok\n";
        if (line.find("getpids") != std::string::npos) body = "511\n512\n";
        if (line.find("streaminfo") != std::string::npos) body = "720\n576\n5000000\n4:3\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        send(connection, reply.data(), static_cast<int>(reply.size()), 0);
        shutdown(connection, SD_SEND);
        Hold(connection);
    }

    // Until the peer closes, or the receiver stops.
    void Hold(SOCKET connection)
    {
        char chunk[512];
        while (!stop_) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(connection, &ready);
            timeval wait{0, 20000};
            const int count = select(0, &ready, nullptr, nullptr, &wait);
            if (count < 0) return;
            if (count > 0 && recv(connection, chunk, sizeof chunk, 0) <= 0) return;
        }
    }

    std::string address_;
    SOCKET web_ = INVALID_SOCKET;
    SOCKET stream_ = INVALID_SOCKET;
    std::atomic<bool> stop_{false};
    std::atomic<int> streams_{0};
    std::vector<std::thread> accepters_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::vector<std::string> requests_;
};

// A window of the host whose handler runs what the test puts in onMessage when a WM_APP
// arrives; the filter's pumping waits dispatch it.
std::function<void()> onMessage;
// The characters the window was given, as it received them.
std::vector<WPARAM> typed;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        if (auto handler = std::exchange(onMessage, nullptr)) handler();
        return 0;
    }
    if (message == WM_CHAR) {
        typed.push_back(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND HostWindow()
{
    static HWND window = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = HostWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SatlyxHostTest";
        RegisterClassW(&windowClass);
        return CreateWindowW(L"SatlyxHostTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
    }();
    return window;
}

// Posts the message whose handler runs inside the next call that pumps.
void OnNextMessage(std::function<void()> handler)
{
    onMessage = std::move(handler);
    PostMessageW(HostWindow(), WM_APP, 0, 0);
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

class HostTest : public testing::Test {
   protected:
    void SetUp() override
    {
        ASSERT_TRUE(receiver.Listening());
        ComPtr<IUnknown> unknown = CreateCaptureFilter();
        ASSERT_TRUE(unknown);
        ASSERT_EQ(unknown->QueryInterface(IID_ISATLYXCapture, capture.ReceiveVoid()), S_OK);
        ASSERT_EQ(unknown->QueryInterface(IID_IBaseFilter, filter.ReceiveVoid()), S_OK);
        ASSERT_EQ(SetText(*capture.Get(), 1, receiver.Address().c_str()), S_OK);
        ASSERT_EQ(capture->SetParameter(25, receiver.WebPort()), S_OK);
        ASSERT_EQ(capture->SetParameter(18, 1), S_OK);
        ASSERT_EQ(capture->SetParameter(4, 0), S_OK);
    }
    void TearDown() override
    {
        onMessage = nullptr;
        typed.clear();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    LoopbackReceiver receiver;
    ComPtr<ISATLYXCapture> capture;
    ComPtr<IBaseFilter> filter;
};

TEST_F(HostTest, AQuitPostedDuringAPumpingWaitStaysForTheHostsLoop)
{
    bool handled = false;
    OnNextMessage([&] {
        handled = true;
        PostQuitMessage(7);
        PostMessageW(HostWindow(), WM_APP + 1, 0, 0);
    });
    int64_t aspect = -99;
    EXPECT_EQ(capture->GetParameter(13, &aspect, nullptr), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_EQ(aspect, 1);

    // Nothing was dispatched after the quit, and the quit is still there for the host's loop.
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_APP + 1, WM_APP + 1, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);

    // A quit already queued before the call is left alone too.
    PostQuitMessage(3);
    EXPECT_EQ(capture->GetParameter(13, &aspect, nullptr), S_OK);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

// A Unicode host's window gets the characters typed while the filter waits for the receiver as
// they were typed, also those its code page lacks.
TEST_F(HostTest, CharactersTypedDuringAPumpingWaitArriveWhole)
{
    PostMessageW(HostWindow(), WM_CHAR, 0x0416, 0);  // Cyrillic Zhe
    PostMessageW(HostWindow(), WM_CHAR, 0x00FC, 0);  // u with diaeresis
    int64_t aspect = -99;
    EXPECT_EQ(capture->GetParameter(13, &aspect, nullptr), S_OK);
    EXPECT_EQ(typed, (std::vector<WPARAM>{0x0416, 0x00FC}));
}

// A host thread holds the receiver's turn (its request waits and pumps) while another thread
// stops the filter; a handler of the first thread then asks the filter for a pin. The stop
// waits for the turn without holding the filter's state lock, so the handler gets its pin, the
// first request ends, and the stop's own request follows.
TEST_F(HostTest, AStopWaitingForTheReceiverLeavesThePinsToAHandler)
{
    HRESULT stopped = E_UNEXPECTED;
    HRESULT found = E_UNEXPECTED;
    std::thread stopper;
    OnNextMessage([&] {
        stopper = std::thread([&] { stopped = filter->Stop(); });
        // The stop reaches its request, which waits for this thread's turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ComPtr<IPin> pin;
        found = filter->FindPin(L"PS", pin.Receive());
    });
    int64_t aspect = -99;
    EXPECT_EQ(capture->GetParameter(13, &aspect, nullptr), S_OK);
    stopper.join();
    EXPECT_EQ(found, S_OK);
    EXPECT_EQ(stopped, S_OK);
    const std::vector<std::string> requests = receiver.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(Contains({requests[0]}, "streaminfo"));
    EXPECT_TRUE(Contains({requests[1]}, "startplayback"));
}

TEST_F(HostTest, ANestedReceiverRequestIsRefusedAndTheOuterReplyIsRight)
{
    std::vector<HRESULT> nested;
    int64_t aspect = -99;
    int64_t channel = -99;
    OnNextMessage([&] {
        nested.push_back(capture->GetParameter(13, &aspect, nullptr));
        nested.push_back(capture->GetParameter(8, &channel, nullptr));
        nested.push_back(capture->SetParameter(7, 5));
    });
    int64_t width = 0;
    int64_t height = 0;
    EXPECT_EQ(capture->GetParameter(15, &width, &height), S_OK);
    EXPECT_EQ(nested, std::vector<HRESULT>(3, kBusy));
    EXPECT_EQ(aspect, -99);
    EXPECT_EQ(channel, -99);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(receiver.Requests().size(), 1u) << "only the outer request reached the receiver";
}

TEST_F(HostTest, ReleasingTheGraphDuringStopLeavesTheFilterAliveUntilStopReturns)
{
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGraphBuilder, graph.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"SATLYX Capture"), S_OK);
    // From here only the graph holds the filter.
    IBaseFilter* raw = filter.Get();
    capture.Reset();
    filter.Reset();

    bool released = false;
    OnNextMessage([&] {
        graph.Reset();
        released = true;
    });
    // A stop without a start still asks the receiver for its playback, and waits for it.
    EXPECT_EQ(raw->Stop(), S_OK);
    EXPECT_TRUE(released);
    EXPECT_TRUE(Contains(receiver.Requests(), "startplayback"));
    // The filter went with its last reference, after its call.
    EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
}

// The filter with its "V_ES" pin connected straight to a sink, no graph: the forced PIDs spare
// the PID request, so the start needs only the receiver here.
ComPtr<IBaseFilter> ConnectElementarySink(IBaseFilter& filter)
{
    ComPtr<IPin> output;
    if (FAILED(filter.FindPin(L"V_ES", output.Receive()))) return {};
    ComPtr<IBaseFilter> sink(FileSinkFilter::Create(L"V_ES sink", "", ""));
    ComPtr<IPin> input;
    sink->FindPin(L"In", input.Receive());
    if (FAILED(output->Connect(input.Get(), nullptr))) return {};
    return sink;
}

TEST_F(HostTest, DestroyingTheFilterWhileItRunsEndsTheStreamAndRestoresTheReceiver)
{
    ComPtr<IBaseFilter> sink = ConnectElementarySink(*filter.Get());
    ASSERT_TRUE(sink);
    ASSERT_EQ(capture->SetParameter(19, (int64_t{0x1FF} << 32) + 0x200), S_OK);
    ASSERT_EQ(filter->Run(0), S_OK);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(receiver.StreamConnections(), 1);

    // The host lets go of everything without a stop. Its own sink, never started, lets go of
    // the filter's pin first, as a graph would when it removes the sink.
    ComPtr<IPin> input;
    ASSERT_EQ(sink->FindPin(L"In", input.Receive()), S_OK);
    ASSERT_EQ(input->Disconnect(), S_OK);
    input.Reset();
    capture.Reset();
    filter.Reset();
    sink.Reset();
    EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
    const std::vector<std::string> requests = receiver.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(Contains({requests[0]}, "stopsectionsd"));
    EXPECT_TRUE(Contains({requests[1]}, "startplayback"));
}

// A graph whose start fails in the filter (no receiver answers) and is then torn down: Run
// reports the failure, the filter stays stopped, nothing streams, and the teardown ends.
//
// Wine's graph pauses the sink before the filter and, when the filter's pause fails, leaves the
// sink paused and its own state Stopped. Its final Release then finds nothing to stop, and
// RemoveFilter fails on the paused sink's pin (VFW_E_NOT_STOPPED) again and again without end:
// that is where the teardown hung. The host stops the sink here, as a graph that takes back a
// failed start would.
TEST_F(HostTest, AFailedStartThroughTheGraphTearsDown)
{
    ASSERT_EQ(capture->SetParameter(25, receiver.WebPort() ^ 0x5555), S_OK);  // nobody there
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGraphBuilder, graph.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"SATLYX Capture"), S_OK);
    ComPtr<IBaseFilter> sink(FileSinkFilter::Create(L"PS sink", "", ""));
    ASSERT_EQ(graph->AddFilter(sink.Get(), L"PS sink"), S_OK);
    ComPtr<IPin> output;
    ComPtr<IPin> input;
    ASSERT_EQ(filter->FindPin(L"PS", output.Receive()), S_OK);
    ASSERT_EQ(sink->FindPin(L"In", input.Receive()), S_OK);
    ASSERT_EQ(graph->ConnectDirect(output.Get(), input.Get(), nullptr), S_OK);
    output.Reset();
    input.Reset();

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.ReceiveVoid()), S_OK);
    EXPECT_EQ(control->Run(), E_FAIL);
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(receiver.StreamConnections(), 0);
    FILTER_STATE sinkState = State_Stopped;
    EXPECT_EQ(sink->GetState(0, &sinkState), S_OK);
    EXPECT_EQ(sinkState, State_Paused) << "Wine took the sink back itself: the stop below can go";
    EXPECT_EQ(sink->Stop(), S_OK);

    control.Reset();
    sink.Reset();
    capture.Reset();
    filter.Reset();
    graph.Reset();
    EXPECT_EQ(CallExport("DllCanUnloadNow"), S_OK);
}

}  // namespace
}  // namespace satlyx::wine_test
