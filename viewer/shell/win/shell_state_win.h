#pragma once
// The part of the viewer's state that the shell's windows work on: where the resources come
// from, the main window with its layout, status bar and context menu, the picture and sound
// flags, and the settings record. The program owns it and hands it to the shell before the first
// window; GUI thread only.

#include <windows.h>

#include "viewer/settings/viewer_settings.h"
#include "viewer/shell/layout/window_geometry.h"

namespace satlyx::viewer {

struct ShellState {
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
    bool muted = true;

    // Window size, frame metrics, status bar height and full-screen mode of the main window.
    MainWindowLayout layout;
    HWND statusBar = nullptr;
    // Submenu 0 of menu 1, held for the whole run.
    HMENU ContextMenu = nullptr;

    ViewerSettings settings = DefaultViewerSettings();
};

// Hands the shell its state for the whole run: the program at its start, a test before its
// first window.
void UseShellState(ShellState& state);
// The state handed over.
ShellState& Shell();

}  // namespace satlyx::viewer
