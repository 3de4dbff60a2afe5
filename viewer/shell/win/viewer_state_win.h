#pragma once
// The viewer's state: one instance for the whole run, owned by the program (app/win), used on
// the GUI thread only. The shell, channels and the guide work on the slices they are handed
// (ShellState, ChannelsContext, GuideContext); playback still reaches for the whole here.

#include <windows.h>

#include "viewer/receiver/power_commands.h"
#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/receiver/upload_buffer.h"
#include "viewer/settings/settings_persistence.h"
#include "viewer/shell/startup/command_line.h"
#include "viewer/shell/win/shell_state_win.h"
#include "viewer/settings/win/dpapi_password_protector_win.h"
#include "viewer/settings/win/registry_settings_store_win.h"

namespace satlyx::viewer {

// The shell's slice is the base, handed to the shell at the start of the run.
struct ViewerState : ShellState {
    StartupOptions options;
    bool settingsExisted = false;
    PowerResult WakeUpResult = PowerResult::NoAnswer;
    StreamInfo streamInfo;
    UploadBuffer uploadBuffer;

    RegistrySettingsStore settingsStore;
    DpapiPasswordProtector passwordProtector;
    SettingsPersistence persistence{settingsStore, passwordProtector};
    ReceiverRequestEngine receiver{settings, uploadBuffer};
};

ViewerState& Viewer();

}  // namespace satlyx::viewer
