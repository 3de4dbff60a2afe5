#pragma once
// The seventeen requests of the receiver's web interface and their exact request texts.

#include <cstdint>
#include <string_view>

namespace satlyx::viewer {

enum class RequestKind : int {
    StreamInfoPage = 0,
    CurrentService = 1,
    CurrentEpg = 2,
    EventEpg = 3,
    CurrentEit = 4,
    TransponderServices = 5,
    SelectAudio = 6,
    SetAudio = 7,
    ZapToPath = 8,
    SwitchService = 9,
    GetFile = 10,
    PutFile = 11,
    ReloadTimerList = 12,
    Wakeup = 13,
    Standby = 14,
    Shutdown = 15,
    Reboot = 16,
};

inline constexpr int kRequestKindCount = 17;

// The request text of a kind. Each "%s" takes an argument in order and the last "%s" the encoded
// credentials; PutFile also has "%d" for the body length and a final "%s" for the body.
std::string_view RequestTemplate(RequestKind kind);

// How many caller arguments (path, query, identifiers) the kind's text takes: 0, 1 or 2.
int RequestArgumentCount(RequestKind kind);

}  // namespace satlyx::viewer
