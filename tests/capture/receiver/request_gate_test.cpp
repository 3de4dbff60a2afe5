/*
 * Checks that requests to the receiver run one at a time. A thread that asks again inside its own
 * request is refused at once, since waiting for itself could never end, while another thread waits
 * for its turn up to a time limit. The later tests provoke the nested case through
 * NetworkReceiverAccess: a loopback peer answers with a delay, and the message hook of the
 * services runs code in the middle of the wait.
 */
#include "capture/receiver/request_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "capture/receiver/receiver_access.h"
#include "tests/capture/support/fake_services.h"
#include "tests/capture/support/loopback_peer.h"

namespace satlyx::capture {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPeer;

TEST(RequestGate, RefusesANestedRequestAndLetsAnotherThreadTakeItsTurn)
{
    RequestGate gate;
    ASSERT_TRUE(gate.Enter());
    EXPECT_FALSE(gate.Enter()) << "the same thread inside its own request";

    std::atomic<bool> entered{false};
    // The turn lives only inside the thread's function, so its end gives the gate back before the
    // join returns; the request made below depends on that.
    std::thread other([&] {
        RequestTurn turn(gate);
        entered = turn.Entered();
    });
    // Gives the other thread time to reach the gate. If it starts late, entered is still false and
    // the check holds all the same.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered) << "another thread waits while the request runs";
    gate.Leave();
    other.join();
    EXPECT_TRUE(entered);

    RequestTurn again(gate);
    EXPECT_TRUE(again.Entered()) << "a refused or finished turn leaves the gate free";
}

TEST(RequestGate, AnotherThreadIsRefusedWhenItsTurnDoesNotComeInTime)
{
    RequestGate gate(30ms);
    ASSERT_TRUE(gate.Enter());
    // The launch policy forces a real second thread; a deferred call would run in get() on this
    // thread and be refused as nested instead of timing out. The gate is left only after the
    // result is in.
    auto refused = std::async(std::launch::async, [&] { return !gate.Enter(); });
    EXPECT_TRUE(refused.get());
    gate.Leave();
}

// The receiver's control API: PIDs, stream information and a channel list, each answered after
// a short delay and closed.
LoopbackPeer::Handler ControlApi()
{
    return [](net::Socket& connection) {
        const std::string head = LoopbackPeer::ReadRequestHead(connection);
        // This default body belongs to no known request, so a reply to an unexpected path shows up
        // as a wrong value in the test.
        std::string body = "999\n";
        if (head.find("getpids") != std::string::npos) body = "511\n512\n";
        if (head.find("streaminfo") != std::string::npos) body = "720\n576\n5000000\n16:9\n";
        if (head.find("channellist") != std::string::npos) body = "1 Alpha\n2 Beta\n";
        // The delay keeps the client waiting long enough for its message hook to run before the
        // reply is there.
        std::this_thread::sleep_for(30ms);
        const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + body;
        connection.SendAll(reply.data(), reply.size());
    };
}

TEST(NetworkReceiverAccess, ARequestFromAHandlerInsideAnotherIsRefusedAndTheOuterOneKeepsItsReply)
{
    LoopbackPeer peer(ControlApi());
    testing::ScaledServices services;
    NetworkReceiverAccess receiver(services);

    // Both start with values that a refusal must change or must keep: Ok has to become Busy, and
    // the ones in picture have to survive.
    CallResult nested = CallResult::Ok;
    PictureInfo picture{1, 1, 1};
    // A message handler dispatched while the request waits asks for another one.
    services.onMessage = [&] {
        nested = receiver.RequestStreamInfo("127.0.0.1", peer.Port(), picture);
    };
    StreamPids pids;
    EXPECT_EQ(receiver.RequestPids("127.0.0.1", peer.Port(), pids), CallResult::Ok);
    EXPECT_EQ(nested, CallResult::Busy);
    EXPECT_EQ(picture.width, 1) << "a refused request leaves its outputs alone";
    EXPECT_EQ(pids.video, 511);
    EXPECT_EQ(pids.audio, 512);
    EXPECT_EQ(peer.Connections(), 1) << "the refused request never reached the receiver";
}

TEST(NetworkReceiverAccess, TheChannelTableIsReadFromTheLastFinishedList)
{
    LoopbackPeer peer(ControlApi());
    testing::ScaledServices services;
    NetworkReceiverAccess receiver(services);
    ASSERT_EQ(receiver.RequestChannelList("127.0.0.1", peer.Port()), CallResult::Ok);
    ASSERT_EQ(receiver.LastChannelIndex(), 1);

    // A reader inside the next list request sees no half-filled table.
    int64_t lastDuringLoad = 99;
    services.onMessage = [&] { lastDuringLoad = receiver.LastChannelIndex(); };
    ASSERT_EQ(receiver.RequestChannelList("127.0.0.1", peer.Port()), CallResult::Ok);
    EXPECT_EQ(lastDuringLoad, -1);

    std::string name;
    uint64_t number = 0;
    ASSERT_TRUE(receiver.ChannelEntry(1, name, number));
    EXPECT_EQ(name, "Beta");
    EXPECT_EQ(number, 2u);
    // Two entries make 0 and 1 the valid indexes; one past the end and a negative one are refused.
    EXPECT_FALSE(receiver.ChannelEntry(2, name, number));
    EXPECT_FALSE(receiver.ChannelEntry(-1, name, number));
}

}  // namespace
}  // namespace satlyx::capture
