/*
 * Drives the simulator's telnet port through login and shell commands, then checks the effects in
 * the log and the state JSON. TelnetClient answers the option negotiation first; after that each
 * line is sent once WaitForPrompt has seen the expected text at the end of a chunk. The order
 * matters, since a line sent before its prompt could be taken for something else. Where the
 * shell's own prompt isn't known, the tests pause briefly and then set one.
 */
#include <gtest/gtest.h>

#include "tests/tools/mirado-sim/sim_fixture.h"

namespace satlyx::sim::testing {
namespace {

using namespace std::chrono_literals;

const std::string kIac = "\xFF";

// Talks like the capture filter's telnet session: answers the negotiation, then waits for each
// prompt at the end of the latest chunk before sending its line.
class TelnetClient {
   public:
    TelnetClient(const std::string& address, uint16_t port) : tcp_(address, port) {}

    std::string Negotiate()
    {
        // Three offers of 3 bytes each.
        const auto offers = tcp_.Read(9, 2000ms);
        // DO ECHO; DO SGA, WILL SGA, DO ECHO; WILL TERMINAL-TYPE.
        tcp_.Send("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x01\xFF\xFB\x18");
        // What is read here goes to the caller and not into text_. The request for the terminal
        // type is 6 bytes, so the test searches for it instead of relying on a position.
        const auto send = tcp_.Read(9, 2000ms);
        // The answer contains a zero byte, so its length of 10 is given: 4 bytes of introduction,
        // 4 letters and 2 bytes of end. The literal is split because the A of ANSI would otherwise
        // be read as another hex digit of \x00.
        tcp_.Send(
            std::string("\xFF\xFA\x18\x00"
                        "ANSI\xFF\xF0",
                        10));
        return offers + send;
    }
    // True when a chunk ends with `prompt` within the time.
    bool WaitForPrompt(const std::string& prompt, std::chrono::milliseconds timeout = 2000ms)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            // No value means that 100 ms passed in silence, so the loop goes on until the
            // deadline. An empty chunk means that the connection was closed, and waiting longer is
            // pointless.
            auto chunk = tcp_.ReadChunk(100ms);
            if (!chunk) continue;
            if (chunk->empty()) return false;
            text_ += *chunk;
            if (chunk->size() >= prompt.size() &&
                chunk->substr(chunk->size() - prompt.size()) == prompt)
                return true;
        }
        return false;
    }
    bool SendLine(const std::string& line) { return tcp_.Send(line + "\r\n"); }
    const std::string& Text() const { return text_; }
    TcpClient& Tcp() { return tcp_; }

   private:
    TcpClient tcp_;
    std::string text_;
};

class TelnetService : public SimulatorTest {};

TEST_F(TelnetService, RunsTheFilterPreparationSession)
{
    StartSimulator();
    TelnetClient client(Sim().Address(), Sim().TelnetPort());
    const auto negotiation = client.Negotiate();
    EXPECT_EQ(negotiation.substr(0, 9),
              "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x18");  // WILL ECHO, WILL SGA, DO TT
    EXPECT_NE(negotiation.find("\xFF\xFA\x18\x01\xFF\xF0"), std::string::npos);  // SB TT SEND
    // Leaving out the first letters makes the check independent of capitals and of the host name
    // in front.
    ASSERT_TRUE(client.WaitForPrompt("ogin: "));
    ASSERT_TRUE(client.SendLine("root"));
    ASSERT_TRUE(client.WaitForPrompt("sword: "));
    ASSERT_TRUE(client.SendLine("plim7"));
    // The shell's first prompt is not waited for. The command after the pause sets a known one,
    // which the later waits rely on.
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(client.SendLine("export PS1='> '"));
    ASSERT_TRUE(client.WaitForPrompt("> "));
    ASSERT_TRUE(client.SendLine("killall -9 sectionsd;killall -HUP controld"));
    ASSERT_TRUE(client.WaitForPrompt("> "));
    ASSERT_TRUE(client.SendLine("echo done"));
    // The output and the new prompt must end the same chunk, which proves that the command ran and
    // the shell is ready again.
    ASSERT_TRUE(client.WaitForPrompt("done\r\n> "));
    ASSERT_TRUE(client.SendLine("exit\r\n"));
    bool closed = false;
    client.Tcp().Read(1 << 16, 2000ms, &closed);
    EXPECT_TRUE(closed);

    EXPECT_TRUE(Sim().WaitForLine("telnet connected (terminal ANSI)"));
    EXPECT_TRUE(Sim().WaitForLine("telnet login root ok"));
    EXPECT_TRUE(Sim().WaitForLine("telnet command killall -9 sectionsd;killall -HUP controld"));
    const auto state = Sim().StateJson();
    EXPECT_NE(state.find("\"sectionsd\":\"stopped\""), std::string::npos) << state;
    // The password must not show up in the state report.
    EXPECT_EQ(state.find("plim7"), std::string::npos);
}

TEST_F(TelnetService, WrongPasswordAsksForTheLoginAgain)
{
    StartSimulator();
    TelnetClient client(Sim().Address(), Sim().TelnetPort());
    client.Negotiate();
    ASSERT_TRUE(client.WaitForPrompt("ogin: "));
    client.SendLine("root");
    ASSERT_TRUE(client.WaitForPrompt("sword: "));
    // The web interface accepts this password for root, but telnet has one of its own.
    client.SendLine("quenlaft");
    EXPECT_TRUE(client.WaitForPrompt("Login incorrect\r\nmirado login: "));
    EXPECT_TRUE(Sim().WaitForLine("telnet login root failed"));
}

TEST_F(TelnetService, ShellWithoutPromptFault)
{
    StartSimulator(SyntheticMedia({"--fault", "telnet-no-prompt=shell"}));
    TelnetClient client(Sim().Address(), Sim().TelnetPort());
    client.Negotiate();
    ASSERT_TRUE(client.WaitForPrompt("ogin: "));
    client.SendLine("root");
    ASSERT_TRUE(client.WaitForPrompt("sword: "));
    client.SendLine("plim7");
    std::this_thread::sleep_for(250ms);
    client.SendLine("export PS1='> '");
    // The whole 1500 ms must pass without the prompt. The log line below then shows that the shell
    // did take the command, so only the prompt is missing.
    EXPECT_FALSE(client.WaitForPrompt("> ", 1500ms));
    EXPECT_TRUE(Sim().WaitForLine("telnet command export PS1='> '"));  // still recorded
}

}  // namespace
}  // namespace satlyx::sim::testing
