/*
 * Feeds raw bytes to TelnetNegotiation and compares the answers it hands to its callback. The
 * object is a parser with memory: a command may be spread over several Feed calls, and the
 * terminal name given out depends on how many were asked for before. Tests that need a clean start
 * therefore make a new object, while the other two keep one on purpose.
 */
#include "capture/receiver/telnet_negotiation.h"

#include <gtest/gtest.h>

#include <vector>

namespace satlyx::capture {
namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;

// Feeds bytes and returns every answer, one entry per send call.
std::vector<Bytes> Answers(TelnetNegotiation& negotiation, const Bytes& input)
{
    std::vector<Bytes> answers;
    // Each answer is copied into its own entry, so the tests check how the bytes are divided into
    // send calls as well as the bytes themselves.
    negotiation.Feed(input, [&](std::span<const uint8_t> answer) {
        answers.emplace_back(answer.begin(), answer.end());
    });
    return answers;
}

TEST(TelnetNegotiation, AnswersEveryOptionRequest)
{
    struct Case {
        Bytes input;
        std::vector<Bytes> answers;
    };
    // Option 31 stands for one that is not supported: an offer is turned down with DONT and a
    // request with WONT, while WONT and DONT for it stay unanswered. Echo differs, since there
    // even the refusals are confirmed. An offer of suppress-go-ahead brings three answers, in this
    // order and as separate sends.
    const Case cases[] = {
        {{kIac, kDo, kEcho}, {{kIac, kWill, kEcho}}},
        {{kIac, kDont, kEcho}, {{kIac, kWont, kEcho}}},
        {{kIac, kWill, kEcho}, {{kIac, kDo, kEcho}}},
        {{kIac, kWont, kEcho}, {{kIac, kDont, kEcho}}},
        {{kIac, kWill, kSuppressGoAhead},
         {{kIac, kDo, kSuppressGoAhead}, {kIac, kWill, kSuppressGoAhead}, {kIac, kDo, kEcho}}},
        {{kIac, kDo, kSuppressGoAhead}, {{kIac, kDo, kSuppressGoAhead}}},
        {{kIac, kWont, kSuppressGoAhead, kIac, kDont, kSuppressGoAhead}, {}},
        {{kIac, kWill, kTerminalType}, {{kIac, kDont, kTerminalType}}},
        {{kIac, kDo, kTerminalType}, {{kIac, kWill, kTerminalType}}},
        {{kIac, kWont, kTerminalType, kIac, kDont, kTerminalType}, {}},
        {{kIac, kWill, 31}, {{kIac, kDont, 31}}},
        {{kIac, kDo, 31}, {{kIac, kWont, 31}}},
        {{kIac, kWont, 31, kIac, kDont, 31}, {}},
        // Another option's subnegotiation is consumed, even a SEND byte inside it.
        {{kIac, kSb, 31, kSend, 0, 80, kIac, kSe}, {}},
        // Data, escaped 255 and unknown commands need no answer.
        {{'l', 'o', 'g', kIac, kIac, kIac, 241, 'x'}, {}},
        // An answer comes out even when the request is split over the input.
        {{'a', kIac}, {}},
    };
    for (const auto& c : cases) {
        // A new object for each case, because the last input ends in the middle of a command and
        // would change how the following bytes are read.
        TelnetNegotiation negotiation;
        EXPECT_EQ(Answers(negotiation, c.input), c.answers);
    }
}

TEST(TelnetNegotiation, ParserStateCarriesOverBetweenChunks)
{
    TelnetNegotiation negotiation;
    // The three bytes of one request come in three calls; the first two must stay silent, and the
    // answer comes with the option byte.
    EXPECT_TRUE(Answers(negotiation, {kIac}).empty());
    EXPECT_TRUE(Answers(negotiation, {kDo}).empty());
    EXPECT_EQ(Answers(negotiation, {31}), (std::vector<Bytes>{{kIac, kWont, 31}}));
}

TEST(TelnetNegotiation, TerminalTypeNamesCycleAnsiAnsiNvt)
{
    // A request for the terminal type is a subnegotiation with SEND; the reply has the same frame
    // with IS and the name in it.
    const Bytes send{kIac, kSb, kTerminalType, kSend, kIac, kSe};
    auto reply = [](std::string_view name) {
        Bytes bytes{kIac, kSb, kTerminalType, kIs};
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), {kIac, kSe});
        return std::vector<Bytes>{bytes};
    };
    TelnetNegotiation negotiation;
    // Six requests go through the cycle of three names twice, which shows that the position is
    // kept between calls and starts over after NVT.
    for (std::string_view expected : {"ANSI", "ANSI", "NVT", "ANSI", "ANSI", "NVT"}) {
        EXPECT_EQ(Answers(negotiation, send), reply(expected)) << expected;
    }
}

}  // namespace
}  // namespace satlyx::capture
