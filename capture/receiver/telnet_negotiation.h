#pragma once
// The telnet option negotiation of the preparation session: answers the receiver's requests
// byte by byte as they arrive. Data bytes are not interpreted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace satlyx::capture {

namespace telnet {
inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;
inline constexpr uint8_t kEcho = 1;
inline constexpr uint8_t kSuppressGoAhead = 3;
inline constexpr uint8_t kTerminalType = 24;
inline constexpr uint8_t kIs = 0;
inline constexpr uint8_t kSend = 1;
}  // namespace telnet

class TelnetNegotiation {
   public:
    // Sends one answer; each answer is one send call on the connection.
    using AnswerSink = std::function<void(std::span<const uint8_t>)>;

    void Feed(std::span<const uint8_t> bytes, const AnswerSink& answer);
    void Feed(uint8_t byte, const AnswerSink& answer);

   private:
    enum class State { Data, AfterIac, AfterVerb };

    void AnswerOption(uint8_t verb, uint8_t option, const AnswerSink& answer);
    void SubnegotiationByte(uint8_t byte, const AnswerSink& answer);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    int subnegotiationOption_ = -1;  // option whose subnegotiation is open, -1 outside one
    // Cycles the names offered for TERMINAL-TYPE: "ANSI", "ANSI", "NVT", "ANSI", ...
    int terminalTypeCounter_ = 0;
};

// The negotiation state kept for the whole process: the parser state and the terminal-type
// cycle carry over from one session to the next.
TelnetNegotiation& SharedTelnetNegotiation();

}  // namespace satlyx::capture
