/*
 * Runs received bytes through a small state machine that picks out telnet commands and answers
 * them through the caller's sink. Plain bytes are dropped unless a subnegotiation is open. The
 * state lives in the object between calls, so a command may be split across chunks, and bytes must
 * be fed in the order received.
 */
#include "capture/receiver/telnet_negotiation.h"

#include <array>
#include <string_view>
#include <vector>

namespace satlyx::capture {

using namespace telnet;

void TelnetNegotiation::Feed(std::span<const uint8_t> bytes, const AnswerSink& answer)
{
    for (uint8_t byte : bytes) {
        Feed(byte, answer);
    }
}

void TelnetNegotiation::Feed(uint8_t byte, const AnswerSink& answer)
{
    switch (state_) {
        case State::Data:
            if (byte == kIac) {
                state_ = State::AfterIac;
            } else if (subnegotiationOption_ >= 0) {
                SubnegotiationByte(byte, answer);
            }
            break;
        case State::AfterIac:
            state_ = State::Data;
            // SE closes the open subnegotiation. Commands not handled in this case are skipped,
            // with the state already back at Data.
            if (byte == kSe) {
                subnegotiationOption_ = -1;
            } else if (byte == kSb || byte == kWill || byte == kWont || byte == kDo ||
                       byte == kDont) {
                verb_ = byte;
                state_ = State::AfterVerb;
            } else if (byte == kIac && subnegotiationOption_ >= 0) {
                SubnegotiationByte(byte, answer);
            }
            break;
        case State::AfterVerb:
            state_ = State::Data;
            if (verb_ == kSb) {
                // The state is already Data again; from here the option number, being 0 or more,
                // is what routes bytes to SubnegotiationByte.
                subnegotiationOption_ = byte;
            } else {
                AnswerOption(verb_, byte, answer);
            }
            break;
    }
}

void TelnetNegotiation::AnswerOption(uint8_t verb, uint8_t option, const AnswerSink& answer)
{
    auto reply = [&](uint8_t answerVerb, uint8_t answerOption) {
        const std::array<uint8_t, 3> bytes{kIac, answerVerb, answerOption};
        answer(bytes);
    };
    switch (option) {
        case kEcho:
            if (verb == kDo) reply(kWill, kEcho);
            if (verb == kDont) reply(kWont, kEcho);
            if (verb == kWill) reply(kDo, kEcho);
            if (verb == kWont) reply(kDont, kEcho);
            break;
        case kSuppressGoAhead:
            if (verb == kWill) {
                reply(kDo, kSuppressGoAhead);
                reply(kWill, kSuppressGoAhead);
                reply(kDo, kEcho);
            }
            if (verb == kDo) reply(kDo, kSuppressGoAhead);
            break;
        case kTerminalType:
            if (verb == kWill) reply(kDont, kTerminalType);
            if (verb == kDo) reply(kWill, kTerminalType);
            break;
        default:
            // Unknown options are refused: WILL gets DONT and DO gets WONT. WONT and DONT get no
            // answer, since the option is off already.
            if (verb == kWill) reply(kDont, option);
            if (verb == kDo) reply(kWont, option);
            break;
    }
}

void TelnetNegotiation::SubnegotiationByte(uint8_t byte, const AnswerSink& answer)
{
    static constexpr std::array<std::string_view, 2> kTerminalNames{"NVT", "ANSI"};
    if (subnegotiationOption_ != kTerminalType || byte != kSend) {
        return;
    }
    // The counter runs 1, 2, 0, 1 from its initial 0, and both 1 and 2 select index 1, which gives
    // "ANSI", "ANSI", "NVT", "ANSI".
    terminalTypeCounter_ = terminalTypeCounter_ == 2 ? 0 : terminalTypeCounter_ + 1;
    std::string_view name = kTerminalNames[terminalTypeCounter_ == 2 ? 1 : terminalTypeCounter_];
    // The answer for "ANSI" is 255 250 24 0, the four letters, then 255 240.
    std::vector<uint8_t> bytes{kIac, kSb, kTerminalType, kIs};
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(kIac);
    bytes.push_back(kSe);
    answer(bytes);
}

TelnetNegotiation& SharedTelnetNegotiation()
{
    // The language guards only the creation of this object, not its use. RunTelnetSession holds
    // sessionTurn for its whole run, so its sessions never feed it from two readers at once.
    static TelnetNegotiation negotiation;
    return negotiation;
}

}  // namespace satlyx::capture
