#pragma once
// What the channel dialogs, the switches and the selection menus work on, handed by the program
// with every call into channels: the program's modules, the main window and its context menu,
// the settings, the receiver and the service being watched.

#include <windows.h>

#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/settings/settings_persistence.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/shell/startup/command_line.h"

namespace satlyx::viewer {

struct ChannelsContext {
    // The program itself holds the menus' check mark; the dialog templates come from the
    // ResourceModule.
    HINSTANCE programInstance;
    HMODULE ResourceModule;
    HWND mainWindow;
    // Holds the audio and sub-service menus.
    HMENU ContextMenu;
    ViewerSettings& settings;
    SettingsPersistence& persistence;
    ReceiverRequestEngine& receiver;
    // A transponder channel replaces the service's reference and name without asking the
    // receiver.
    StreamInfo& streamInfo;
    // The switches set the audio decoder the dialogs' check box chose.
    StartupOptions& options;
};

}  // namespace satlyx::viewer
