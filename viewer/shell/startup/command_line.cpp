/*
 * Turns the command-line text into an action and startup flags by searching it for two-character
 * tokens, without splitting it into words.
 */
#include "viewer/shell/startup/command_line.h"

namespace satlyx::viewer {

namespace {

bool HasOption(std::string_view text, char letter)
{
    // Null-terminated because find takes them as C strings.
    const char dash[] = {'-', letter, '\0'};
    const char slash[] = {'/', letter, '\0'};
    return text.find(dash) != std::string_view::npos || text.find(slash) != std::string_view::npos;
}

}  // namespace

CommandLine ParseCommandLine(std::string_view text)
{
    CommandLine result;
    if (HasOption(text, '?')) {
        result.action = CommandLineAction::ShowUsage;
        // The options keep their defaults here, since the other letters are not looked at.
        return result;
    }
    if (HasOption(text, 'd')) {
        result.action = CommandLineAction::DeleteSettings;
        return result;
    }
    result.options.AlternativeAudioDecoder = HasOption(text, 'a');
    result.options.CaptureEnabled = !HasOption(text, 'c');
    result.options.UdpStreaming = !HasOption(text, 't');
    return result;
}

}  // namespace satlyx::viewer
