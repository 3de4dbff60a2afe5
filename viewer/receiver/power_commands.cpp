/*
 * Sends power commands and judges them by searching the receiver's reply for known phrases; the
 * service, sub-service and audio switches instead count as done once a reply arrives.
 * SendPowerCommand hands the reply text to ClassifyPowerReply and acts on the answer in a fixed
 * order: startup step, pause, result. The calling thread is blocked throughout, the pause
 * included.
 */
#include "viewer/receiver/power_commands.h"

#include <cstdio>
#include <string>

namespace satlyx::viewer {

namespace {

struct AnswerRow {
    std::string_view text;
    PowerAnswer answer;
};

// Each answer holds the result, the step to show and the pause in milliseconds. Phrases are
// matched case-sensitively anywhere in the raw reply, headers included.
constexpr AnswerRow kAnswers[] = {
    {"mirado is waking up", {PowerResult::Woken, kStepWakingReceiver, 1000}},
    {"mirado doesn't sleep", {PowerResult::AlreadyAwake, kStepStartingPlayback, 0}},
    {"mirado is sleeping now", {PowerResult::Woken, 0, 0}},
    {"Shutdown initiated", {PowerResult::Woken, 0, 0}},
    {"Reboot initiated", {PowerResult::Woken, 0, 0}},
};

bool IsPowerKind(RequestKind kind)
{
    return kind == RequestKind::Wakeup || kind == RequestKind::Standby ||
           kind == RequestKind::Shutdown || kind == RequestKind::Reboot;
}

}  // namespace

PowerAnswer ClassifyPowerReply(std::string_view reply)
{
    reply = reply.substr(0, reply.find('\0'));
    for (const AnswerRow& row : kAnswers) {
        if (reply.find(row.text) != std::string_view::npos) return row.answer;
    }
    return {};
}

PowerResult SendPowerCommand(ReceiverRequestEngine& engine, RequestKind kind,
                             const std::function<void(int textId)>& showStartupStep, Clock& clock)
{
    // Other kinds are refused before anything is sent.
    if (!IsPowerKind(kind)) return PowerResult::NoAnswer;
    auto reply = engine.SendReceiverRequest(kind);
    if (!reply) return PowerResult::NoAnswer;
    PowerAnswer answer = ClassifyPowerReply(reply->Text());
    // The step is shown before the pause so that its text is visible during the wait; an empty
    // callback is skipped.
    if (answer.startupStep != 0 && showStartupStep) showStartupStep(answer.startupStep);
    if (answer.pauseMs != 0) clock.SleepMs(answer.pauseMs);
    return answer.result;
}

bool SwitchToService(ReceiverRequestEngine& engine, std::string_view serviceKeyLine)
{
    return engine.SendReceiverRequest(RequestKind::SwitchService, serviceKeyLine).has_value();
}

bool ZapToSubService(ReceiverRequestEngine& engine, std::string_view serviceReference)
{
    return engine.SendReceiverRequest(RequestKind::ZapToPath, serviceReference).has_value();
}

std::string FormatAudioPidArgument(int pid)
{
    // 0x1FF becomes "0x01ff"; even a full 32-bit value needs only 11 bytes with its terminating
    // zero.
    char text[16];
    std::snprintf(text, sizeof text, "0x%.4x", static_cast<unsigned>(pid));
    return text;
}

bool SelectAudioPid(ReceiverRequestEngine& engine, int pid)
{
    return engine.SendReceiverRequest(RequestKind::SetAudio, FormatAudioPidArgument(pid))
        .has_value();
}

}  // namespace satlyx::viewer
