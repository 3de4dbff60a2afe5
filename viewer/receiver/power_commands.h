#pragma once
// The receiver's power commands (wake up, standby, shut down, reboot) and the three one-line
// switch requests of the channel parts.

#include <functional>
#include <string_view>

#include "common/time/clock.h"
#include "viewer/receiver/request_engine.h"

namespace satlyx::viewer {

enum class PowerResult : int {
    NoAnswer = -1,     // no reply, or none of the known answer texts
    AlreadyAwake = 0,  // the receiver was not sleeping
    Woken = 1,         // the receiver accepted the command
};

// What an answer asks the viewer to do besides returning its result.
struct PowerAnswer {
    PowerResult result = PowerResult::NoAnswer;
    int startupStep = 0;   // string id of a startup step to show, 0 for none
    uint32_t pauseMs = 0;  // pause after that step
};

inline constexpr int kStepWakingReceiver = 507;
inline constexpr int kStepStartingPlayback = 508;

// Classifies a reply by the first of the known answer texts found, in table order.
PowerAnswer ClassifyPowerReply(std::string_view reply);

// Sends Wakeup, Standby, Shutdown or Reboot and classifies the answer. A waking receiver is
// shown as startup step 507 and given another 1000 ms; an awake one as step 508.
PowerResult SendPowerCommand(ReceiverRequestEngine& engine, RequestKind kind,
                             const std::function<void(int textId)>& showStartupStep,
                             Clock& clock = SystemClock());

// Each is true when its request got a reply; the reply's content is not looked at.
bool SwitchToService(ReceiverRequestEngine& engine, std::string_view serviceKeyLine);
bool ZapToSubService(ReceiverRequestEngine& engine, std::string_view serviceReference);
bool SelectAudioPid(ReceiverRequestEngine& engine, int pid);

// The audio identifier as the SetAudio request takes it: "0x" and at least four lower-case digits.
std::string FormatAudioPidArgument(int pid);

}  // namespace satlyx::viewer
