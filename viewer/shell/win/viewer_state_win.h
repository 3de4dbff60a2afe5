#pragma once
// The viewer's state every part shares: one instance for the whole run, used on the GUI thread
// only.

#include <windows.h>

#include "viewer/receiver/power_commands.h"
#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/receiver/upload_buffer.h"
#include "viewer/shell/layout/window_geometry.h"
#include "viewer/settings/settings_persistence.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/shell/startup/command_line.h"
#include "viewer/settings/win/dpapi_password_protector_win.h"
#include "viewer/settings/win/registry_settings_store_win.h"

namespace satlyx::viewer {

struct ViewerState {
    HINSTANCE programInstance = nullptr;
    // Where string-table texts, dialogs and menus come from: "vistrel.dll" when it loads, else
    // the program itself.
    HMODULE ResourceModule = nullptr;
    // Set while the startup sequence runs, null afterwards.
    HWND startupProgressDialog = nullptr;
    HWND mainWindow = nullptr;
    // Set by the first close request; the video window is no longer repositioned then.
    bool closing = false;
    bool WideFormat = false;
    // The viewer starts muted; the startup unmutes it once.
    bool Muted = true;

    // Window size, frame metrics, status bar height and full-screen mode of the main window.
    MainWindowLayout layout;
    HWND statusBar = nullptr;
    // Submenu 0 of menu 1, held for the whole run.
    HMENU ContextMenu = nullptr;

    StartupOptions options;
    ViewerSettings settings = DefaultViewerSettings();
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
