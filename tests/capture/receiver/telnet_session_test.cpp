/*
 * Tests the scripted Telnet login at three levels: single steps, the whole script and sessions
 * over a real loopback connection. For the first two, ScriptedShell plays the receiver in memory:
 * the session sends a line, the shell queues the matching reply, and a reader thread fetches it
 * and may answer negotiation bytes on the same link. Time there is virtual, so the shell holds up
 * each wait until the reader has caught up. The loopback tests use ServeShell instead and short
 * timings.
 */
#include "capture/receiver/telnet_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <thread>

#include "tests/capture/support/fake_services.h"
#include "tests/capture/support/loopback_peer.h"

namespace satlyx::capture {
namespace {

using testing::LoopbackPeer;
using testing::VirtualClockServices;

// A receiver's shell on the far side of a link: each line the session sends may bring a reply
// chunk; the link records what was sent and when by the virtual clock.
class ScriptedShell final : public TelnetLink {
   public:
    struct Sent {
        std::string bytes;
        uint32_t atMs;
    };
    ScriptedShell(VirtualClockServices& clock, std::string greeting,
                  std::map<std::string, std::string> replies)
        : clock_(clock), replies_(std::move(replies))
    {
        Deliver(std::move(greeting));
        // Every wait of the session lets the reader take what has arrived first, so that the
        // virtual clock cannot outrun the reader thread.
        clock_.onWait = [this](uint32_t) { WaitUntilTaken(); };
    }
    // The hook captures this object, and the clock is declared before the shell in the tests and
    // outlives it, so the hook must go first.
    ~ScriptedShell() override { clock_.onWait = nullptr; }

    long Send(const uint8_t* data, size_t size) override
    {
        std::string bytes(reinterpret_cast<const char*>(data), size);
        std::unique_lock lock(mutex_);
        sent_.push_back({bytes, clock_.NowMs()});
        // Replies are found by the exact bytes of one Send, line end included. A send that matches
        // nothing is recorded and stays unanswered, which is how a missing prompt is played.
        if (auto reply = replies_.find(bytes); reply != replies_.end()) {
            // A marker and not text: it closes the shell, so the reader gets 0 once the queued
            // chunks are used up.
            if (reply->second == "<close>") {
                closed_ = true;
            } else {
                chunks_.push_back(reply->second);
            }
            changed_.notify_all();
        }
        return static_cast<long>(size);
    }

    long Receive(uint8_t* buffer, size_t capacity) override
    {
        std::unique_lock lock(mutex_);
        // Coming back for more means that the reader is done with the chunk before, which is what
        // WaitUntilTaken looks for; hence the notification before blocking.
        readerWaiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !chunks_.empty() || closed_ || interrupted_; });
        readerWaiting_ = false;
        // Queued chunks go out before an end is reported. With none left, -1 stands for an
        // interrupted link and 0 for a closed one.
        if (chunks_.empty()) {
            return interrupted_ ? -1 : 0;
        }
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        // The part of a chunk beyond the capacity is dropped, so scripted chunks have to fit the
        // reader's buffer.
        size_t n = std::min(capacity, chunk.size());
        std::copy_n(chunk.data(), n, buffer);
        return static_cast<long>(n);
    }

    void Interrupt() override
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        changed_.notify_all();
    }

    std::vector<Sent> SentLines()
    {
        std::lock_guard lock(mutex_);
        std::vector<Sent> lines;
        for (const auto& sent : sent_) {
            // Lines and negotiation answers share one record, since both pass through Send. The
            // first byte separates them: an answer starts with IAC, and a typed line does not.
            if (sent.bytes.empty() || static_cast<uint8_t>(sent.bytes[0]) != telnet::kIac) {
                lines.push_back(sent);
            }
        }
        return lines;
    }
    std::vector<std::string> Answers()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> answers;
        for (const auto& sent : sent_) {
            if (!sent.bytes.empty() && static_cast<uint8_t>(sent.bytes[0]) == telnet::kIac) {
                answers.push_back(sent.bytes);
            }
        }
        return answers;
    }

   private:
    void Deliver(std::string chunk)
    {
        std::lock_guard lock(mutex_);
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
    }
    // Returns once the reader has taken every chunk and waits for more (or the shell closed).
    // A reader that has ended never waits again; the bound lets the session finish then.
    void WaitUntilTaken()
    {
        std::unique_lock lock(mutex_);
        // The bound is in real time, unlike the waits of the session, whose length is virtual.
        changed_.wait_for(lock, std::chrono::milliseconds(100), [&] {
            return (chunks_.empty() && readerWaiting_) || closed_ || interrupted_;
        });
    }

    VirtualClockServices& clock_;
    std::map<std::string, std::string> replies_;
    // Guards the chunks, the record of sends and the three flags, which the session's thread and
    // the reader's thread both use.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    std::vector<Sent> sent_;
    bool readerWaiting_ = false;
    bool closed_ = false;
    bool interrupted_ = false;
};

// Opens with the three bytes IAC DO terminal-type, so the login prompt comes in the same chunk as
// a request that needs an answer.
const std::string kGreeting = std::string("\xFF\xFD\x18", 3) + "\r\nmirado login: ";

// Each reply but the last ends with the prompt that the next step waits for, provided that
// afterPassword does too. The keys must match the sent lines byte for byte.
std::map<std::string, std::string> ShellReplies(std::string afterPassword)
{
    return {
        {"root\r\n", "root\r\nPassword: "}, {"plim7\r\n", std::move(afterPassword)},
        {"export PS1='> '\r\n", "> "},      {std::string(kPrepareCommand) + "\r\n", "> "},
        {"echo done\r\n", "done\r\n> "},    {"exit\r\n\r\n", "<close>"},
    };
}

std::vector<std::string> Lines(const std::vector<ScriptedShell::Sent>& sent)
{
    std::vector<std::string> lines;
    for (const auto& s : sent) lines.push_back(s.bytes);
    return lines;
}

TEST(TelnetScript, LogsInSetsThePromptRunsTheCommandAndLogsOut)
{
    VirtualClockServices clock;
    ScriptedShell shell(clock, kGreeting, ShellReplies("\r\nBusyBox v1.1\r\n# "));
    TelnetNegotiation negotiation;
    RunTelnetScript(shell, kPrepareCommand, "root", "plim7", negotiation, clock);

    auto sent = shell.SentLines();
    // The order matters as much as the content: each line is sent only after the step before it is
    // through, and the empty line behind exit belongs to the same send.
    EXPECT_EQ(Lines(sent), (std::vector<std::string>{"root\r\n", "plim7\r\n", "export PS1='> '\r\n",
                                                     std::string(kPrepareCommand) + "\r\n",
                                                     "echo done\r\n", "exit\r\n\r\n"}));
    ASSERT_EQ(sent.size(), 6u);
    // The prompt line goes 250 ms after the password and is followed by another 250 ms pause
    // before the first 100 ms look at the prompt.
    EXPECT_EQ(sent[2].atMs - sent[1].atMs, 250u);
    EXPECT_EQ(sent[3].atMs - sent[2].atMs, 350u);
    // Exactly one answer, IAC WILL terminal-type, to the request in the greeting; it is not
    // counted among the six lines.
    EXPECT_EQ(shell.Answers(), (std::vector<std::string>{std::string("\xFF\xFB\x18", 3)}));
}

TEST(TelnetScript, MissingPromptSkipsTheRestAfterAboutFifteenSeconds)
{
    struct Case {
        std::string name;
        std::string greeting;
        std::string afterPassword;
        size_t linesSent;
    };
    // After a wrong password the prompt line goes to the login prompt, which gives no "> ".
    const Case cases[] = {
        {"no login prompt", "mirado\r\n", "", 0},
        {"wrong password", kGreeting, "\r\nLogin incorrect\r\nmirado login: ", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClockServices clock;
        auto replies = ShellReplies(c.afterPassword);
        // Without this entry the shell would answer the prompt setting with "> " and the script
        // would carry on as if logged in.
        replies.erase("export PS1='> '\r\n");
        ScriptedShell shell(clock, c.greeting, replies);
        TelnetNegotiation negotiation;
        uint32_t start = clock.NowMs();
        RunTelnetScript(shell, kPrepareCommand, "root", "plim7", negotiation, clock);
        EXPECT_EQ(shell.SentLines().size(), c.linesSent);
        // 149 looks of 100 ms, then up to 5 s for the reader that the receiver keeps waiting.
        uint32_t elapsed = clock.NowMs() - start;
        // 149 looks of 100 ms make 14900, and the wait for the reader adds 5000. The extra second
        // in the upper bound leaves room for the pauses of the steps before.
        EXPECT_GE(elapsed, 14900u + 5000u);
        EXPECT_LE(elapsed, 14900u + 5000u + 1000u);
    }
}

TEST(TelnetScript, CredentialsWithLineBreaksAreNotSent)
{
    VirtualClockServices clock;
    ScriptedShell shell(clock, kGreeting, ShellReplies("# "));
    TelnetNegotiation negotiation;
    // The line break would make the shell read "reboot" as a line of its own. Nothing at all is
    // sent, not even the user name, so the check comes before the first step.
    RunTelnetScript(shell, kPrepareCommand, "root", "plim7\r\nreboot", negotiation, clock);
    EXPECT_TRUE(shell.SentLines().empty());
}

TEST(TelnetStep, PromptMustEndTheLatestChunk)
{
    struct Case {
        std::string chunk;
        std::string_view prompt;
        bool sent;
    };
    // The prompt has to be the very end of the chunk: a line end behind it or a missing blank is
    // no match. "ogin: " leaves out the first letter and so fits either case of it.
    const Case cases[] = {
        {"anything at all> ", "> ", true},
        {"> ", "> ", true},
        {"> \r\n", "> ", false},
        {">", "> ", false},
        {"mirado login: ", "ogin: ", true},
        {"", "ogin: ", false},
    };
    for (const auto& c : cases) {
        VirtualClockServices clock;
        ScriptedShell shell(clock, "", {});
        // No reader thread runs here to take the queued greeting, so with the hook in place each
        // wait of a failing step would last its full 100 ms of real time.
        clock.onWait = nullptr;
        LatestText latest;
        latest.Replace(reinterpret_cast<const uint8_t*>(c.chunk.data()), c.chunk.size());
        CallResult result = TelnetStep(shell, latest, c.prompt, "x", clock, TelnetTimings{});
        EXPECT_EQ(result == CallResult::Ok, c.sent) << c.chunk;
        EXPECT_EQ(shell.SentLines().size(), c.sent ? 1u : 0u);
        shell.Interrupt();
    }
}

TEST(LatestText, KeepsTheChunkUpToItsFirstZeroByteAndAt4095Characters)
{
    LatestText latest;
    // The size passed is 4, but the zero at index 2 ends the text, so 'c' is lost.
    const uint8_t withZero[] = {'a', 'b', 0, 'c'};
    latest.Replace(withZero, sizeof withZero);
    EXPECT_EQ(latest.Copy(), "ab");
    std::string big(5000, 'x');
    latest.Replace(reinterpret_cast<const uint8_t*>(big.data()), big.size());
    // Of 5000 characters the first 4095 are kept, and the rest is dropped without an error.
    EXPECT_EQ(latest.Copy().size(), 4095u);
}

// A telnet service on loopback that behaves like the receiver's shell.
void ServeShell(net::Socket& connection, std::string& received)
{
    auto send = [&](std::string_view text) { connection.SendAll(text.data(), text.size()); };
    send("\xFF\xFD\x18mirado login: ");
    std::string pending;
    char chunk[512];
    // Ends the service when the session sends nothing more, so that a failed test does not leave
    // the peer's handler waiting for good.
    while (connection.WaitReadable(5000) == net::WaitResult::Ready) {
        net::IoResult result = connection.Receive(chunk, sizeof chunk);
        if (result.status != net::IoStatus::Ok || result.bytes == 0) break;
        received.append(chunk, result.bytes);
        pending.append(chunk, result.bytes);
        // TCP does not keep the bounds of the sends, so whole lines are cut out of pending and an
        // unfinished one waits there for the next bytes.
        for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            // A negotiation answer has no line end and therefore sticks to the front of the next
            // line: IAC WILL terminal-type followed by "root" has to lose three bytes to be
            // recognised.
            if (!line.empty() && static_cast<uint8_t>(line[0]) == telnet::kIac) line.erase(0, 3);
            if (line == "root")
                send("Password: ");
            else if (line == "plim7")
                send("\r\n# ");
            else if (line == "exit")
                return;
            else if (!line.empty())
                send("\r\n> ");
        }
    }
}

TEST(RunTelnetSession, RunsTheCommandOverALoopbackConnection)
{
    // The peer's handler writes to this string, so it is declared outside the block and read only
    // after the peer has been destroyed.
    std::string received;
    {
        LoopbackPeer peer([&](net::Socket& connection) { ServeShell(connection, received); });
        testing::ScaledServices services{1};
        TelnetTimings quick{10, 149, 25, 5000, 10};
        EXPECT_EQ(RunTelnetSession(kResumeCommand, "root", "plim7", "127.0.0.1", peer.Port(),
                                   services, quick),
                  CallResult::Ok);
    }
    // The resume command ends with this path, so finding it together with the line end shows that
    // the command arrived to its last character.
    EXPECT_NE(received.find("/bin/sectionsd\r\n"), std::string::npos) << received;
    EXPECT_NE(received.find("echo done\r\n"), std::string::npos);
}

// Two threads each run a session (a start step beside a restart of the daemons): the second
// waits for the first, so the shared negotiation and the shell see one session at a time.
TEST(RunTelnetSession, SessionsOfTwoThreadsTakeTurns)
{
    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    std::string received[2];
    std::atomic<int> accepted{0};
    {
        LoopbackPeer peer([&](net::Socket& connection) {
            const int now = ++open;
            int seen = mostOpen;
            // Keeps the highest count of open sessions. A failed exchange loads the current value
            // into seen, so the loop stops as soon as another thread has stored a count at least
            // as high.
            while (now > seen && !mostOpen.compare_exchange_weak(seen, now)) {
            }
            // Each of the two connections gets its own string, so the handlers do not write to the
            // same one even if the sessions should overlap.
            ServeShell(connection, received[accepted++ % 2]);
            --open;
        });
        testing::ScaledServices services{1};
        TelnetTimings quick{10, 149, 25, 5000, 10};
        // Both start as Failed, so Ok can only come from a session that has returned it.
        CallResult results[2] = {CallResult::Failed, CallResult::Failed};
        std::thread other([&] {
            results[1] = RunTelnetSession(kRestartDaemonsCommand, "root", "plim7", "127.0.0.1",
                                          peer.Port(), services, quick);
        });
        results[0] = RunTelnetSession(kResumeCommand, "root", "plim7", "127.0.0.1", peer.Port(),
                                      services, quick);
        // The second result is written by the other thread and may be read only after this join.
        other.join();
        EXPECT_EQ(results[0], CallResult::Ok);
        EXPECT_EQ(results[1], CallResult::Ok);
    }
    EXPECT_EQ(mostOpen, 1);
    for (const std::string& each : received) {
        EXPECT_NE(each.find("echo done\r\n"), std::string::npos) << each;
    }
}

TEST(RunTelnetSession, EndsTheReaderOfAReceiverThatKeepsTheConnectionOpen)
{
    std::string received;
    LoopbackPeer peer([&](net::Socket& connection) {
        // This peer reads but never sends, so no prompt ever comes and the reader blocks in its
        // receive until the session ends it.
        received = LoopbackPeer::ReadUntilClosed(connection, 10000);
    });
    testing::ScaledServices services{1};
    TelnetTimings quick{1, 20, 5, 200, 10};
    auto start = std::chrono::steady_clock::now();
    // Ok although no step got its prompt: the result tells that the session was held, not that the
    // command was run. A caller cannot conclude from it that the login worked.
    EXPECT_EQ(RunTelnetSession(kResumeCommand, "root", "plim7", "127.0.0.1", peer.Port(), services,
                               quick),
              CallResult::Ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RunTelnetSession, FailsWhenNobodyListens)
{
    testing::ScaledServices services;
    // With no connection there is no session, which is Failed, in contrast to the silent peer
    // above.
    EXPECT_EQ(RunTelnetSession(kResumeCommand, "root", "plim7", "127.0.0.1",
                               testing::UnusedLoopbackPort(), services),
              CallResult::Failed);
}

}  // namespace
}  // namespace satlyx::capture
