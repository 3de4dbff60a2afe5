/*
 * Runs command lines through ParseCommandLine and checks the chosen action and, for a normal run,
 * the three options. A token is a dash or slash directly followed by its letter, wherever it
 * stands in the text; usage wins over deleting the settings, which wins over running.
 */
#include <gtest/gtest.h>

#include <vector>

#include "viewer/shell/startup/command_line.h"

namespace satlyx::viewer {
namespace {

// The defaults describe a run without tokens: "a" switches its option on, while "c" and "t" switch
// theirs off.
struct CommandLineCase {
    const char* text;
    CommandLineAction action;
    bool alternativeAudio = false;
    bool capture = true;
    bool udp = true;
};

TEST(CommandLineTest, TokensAreFoundAnywhereInTheirOrderOfPrecedence)
{
    using A = CommandLineAction;
    const CommandLineCase cases[] = {
        {"", A::Run},
        {"-?", A::ShowUsage},
        {"/?", A::ShowUsage},
        {"-a -d -? -t", A::ShowUsage},
        {"-d", A::DeleteSettings},
        {"/d -a", A::DeleteSettings},
        {"-a", A::Run, true},
        {"/a /c /t", A::Run, true, false, false},
        {"-abc", A::Run, true},  // a token inside a longer word counts
        {"x-cy", A::Run, false, false},
        {"-A -C -T -D", A::Run},  // case matters
        {"a c t ? d", A::Run},    // the letter alone is no token
        {"--t", A::Run, false, true, false},
        {"C:/dir/a", A::DeleteSettings},  // "/d" inside a path counts too
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.text);
        CommandLine parsed = ParseCommandLine(c.text);
        EXPECT_EQ(parsed.action, c.action);
        // Options are compared just for a normal run; rows with another action leave them
        // unspecified.
        if (parsed.action != A::Run) continue;
        EXPECT_EQ(parsed.options.AlternativeAudioDecoder, c.alternativeAudio);
        EXPECT_EQ(parsed.options.CaptureEnabled, c.capture);
        EXPECT_EQ(parsed.options.UdpStreaming, c.udp);
    }
}

}  // namespace
}  // namespace satlyx::viewer
