#pragma once
// A small Windows test driver for vistrel.exe: starts it, finds its windows and message boxes,
// reads their texts, presses their buttons and waits for its exit code.

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

namespace satlyx::viewer::testing {

// A running vistrel.exe; terminated when the object goes, if it is still running then.
class ViewerProcess {
   public:
    // Starts vistrel.exe from the driver's folder with the given command-line text, in a working
    // folder of its own (so that no help file is found there).
    explicit ViewerProcess(const std::string& arguments);
    ~ViewerProcess();
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Id() const { return id_; }
    // The exit code, or nullopt when it did not end within the time.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs);

   private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

struct MessageBoxWindow {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
    bool hasOk = false;
    bool hasYesNo = false;
};

// Waits for a message box of the process to appear.
std::optional<MessageBoxWindow> WaitForMessageBox(DWORD processId, DWORD timeoutMs);
// Waits for the visible main window ("Vistrel Class", "Vistrel") of the process.
HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs);
// Whether the window is the startup progress dialog (it holds progress bar 1000).
bool IsStartupProgressDialog(HWND window);
// Presses a button of a dialog or message box (IDOK, IDYES, ...).
void PressButton(HWND dialog, int buttonId);

// Saves the screen area of a window (or the whole screen for null) as a 24-bit bitmap file.
bool SaveScreenshot(HWND window, const std::string& path);

// The folder the driver runs from, with a trailing backslash.
std::string DriverFolder();

// The viewer's settings key: removed, or written as an earlier run leaves it with the receiver
// at the given place.
void DeleteSettingsKey();
bool WriteExistingSettings(const std::string& address, int webPort);
// The receiver simulator at "address:port" (VISTREL_TEST_RECEIVER), started by the test script.
std::optional<std::pair<std::string, int>> SimulatedReceiver();

}  // namespace satlyx::viewer::testing
