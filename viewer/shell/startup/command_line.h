#pragma once
// The viewer's command line: a few two-character options found anywhere in the text.

#include <string_view>

namespace satlyx::viewer {

struct StartupOptions {
    bool AlternativeAudioDecoder = false;  // "-a"
    bool CaptureEnabled = true;            // cleared by "-c"
    bool UdpStreaming = true;              // cleared by "-t"
};

enum class CommandLineAction {
    ShowUsage,       // "-?": usage text, then exit
    DeleteSettings,  // "-d": delete the settings key, then exit
    Run,
};

struct CommandLine {
    CommandLineAction action = CommandLineAction::Run;
    StartupOptions options;
};

// Each option counts when its token ("-x" or "/x") occurs anywhere in the text, case-sensitively,
// also inside a longer word. "-?" wins over "-d", which wins over everything else.
CommandLine ParseCommandLine(std::string_view text);

}  // namespace satlyx::viewer
