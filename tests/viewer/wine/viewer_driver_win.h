#pragma once
// A small Windows test driver for vistrel.exe: starts it, finds its windows and message boxes,
// reads their texts, presses their buttons and waits for its exit code.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>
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
// The settings dialog (it holds the port box 1006 of class "Edit"), or null after the time.
HWND WaitForSettingsDialog(DWORD processId, DWORD timeoutMs);
// A first run, or a start without an answer from the receiver, shows the settings dialog before
// the main window: it is closed with its cancel button. False when it did not appear.
bool CancelSettingsDialog(DWORD processId, DWORD timeoutMs);
// Whether the window is the startup progress dialog (it holds progress bar 1000).
bool IsStartupProgressDialog(HWND window);
// Presses a button of a dialog or message box (IDOK, IDYES, ...).
void PressButton(HWND dialog, int buttonId);

// The viewer's dialog (class "#32770") that holds a control with `controlId` of the given class.
HWND WaitForDialogWithControl(DWORD processId, int controlId, const wchar_t* controlClass,
                              DWORD timeoutMs);
// Waits until the window is gone or hidden; false when it is still there after the time.
bool WaitUntilGone(HWND window, DWORD timeoutMs);

// The main window's status bar (child control 1).
HWND StatusBarOf(HWND mainWindow);
// The text of a status bar part, read through a buffer in the viewer's process (SB_GETTEXT
// cannot carry a pointer across processes).
std::optional<std::string> ReadStatusBarPart(HWND statusBar, int part);
// The rectangle of a status bar part in the bar's client coordinates (SB_GETRECT through a
// buffer in the viewer's process).
std::optional<RECT> StatusBarPartRect(HWND statusBar, int part);
// Waits until a status bar part reads `expected`; the last text seen otherwise.
std::string WaitForStatusBarPart(HWND statusBar, int part, const std::string& expected,
                                 DWORD timeoutMs);

// The video window the graph puts into the main window (its child other than the status bar),
// or null while there is none.
HWND VideoChildOf(HWND mainWindow);

RECT WindowRectOf(HWND window);
// A child's rectangle in its parent's client coordinates.
RECT ChildRectOf(HWND child);
// The client rectangle (left and top 0).
RECT ClientRectOf(HWND window);
// WM_COMMAND with a menu id, sent (the call returns when the viewer has carried it out) or posted
// (for commands that open a modal dialog).
void SendCommand(HWND window, int commandId);
void PostCommand(HWND window, int commandId);
// A key as the viewer's window receives it.
void SendKey(HWND window, WPARAM key);
// Dialog controls of another process (combo boxes and list boxes answer across processes).
// Waits for a visible dialog of the process that holds the given control.
HWND WaitForDialogWithControl(DWORD processId, int controlId, DWORD timeoutMs);
std::vector<std::wstring> ComboTexts(HWND dialog, int comboId);
// The selected entry's text, empty when nothing is selected.
std::wstring ComboSelectedText(HWND dialog, int comboId);
std::wstring ListBoxSelectedText(HWND dialog, int listId);
// Selects an entry as a user would: the selection, then CBN_SELCHANGE to the dialog.
void SelectComboEntry(HWND dialog, int comboId, int index);
// Posts a key press (WM_KEYDOWN) to a window.
void PostKey(HWND window, WPARAM key);

// A control's text through WM_GETTEXT, which works across processes.
std::wstring ControlText(HWND dialog, int controlId);

// A block of memory in another process, for the messages whose parameters point at data (LVM_*,
// DTM_* under Wine). Released when the object goes.
class RemoteBuffer {
   public:
    RemoteBuffer(DWORD processId, size_t size);
    ~RemoteBuffer();
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool Valid() const { return address_ != nullptr; }
    // The address in the other process, `offset` bytes in.
    LPARAM At(size_t offset = 0) const
    {
        return reinterpret_cast<LPARAM>(static_cast<char*>(address_) + offset);
    }
    bool Write(const void* data, size_t size, size_t offset = 0);
    bool Read(void* data, size_t size, size_t offset = 0) const;

   private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
};

// List-view access from outside: a cell's text (ANSI, as the viewer stores it), selecting a row
// and double-clicking it (posted, so that the list notifies its dialog itself).
std::string ListViewText(HWND list, int row, int column);
bool SelectListViewRow(HWND list, int row);
bool DoubleClickListViewRow(HWND list, int row);

// Saves the screen area of a window (or the whole screen for null) as a 24-bit bitmap file.
bool SaveScreenshot(HWND window, const std::string& path);

// The folder the driver runs from, with a trailing backslash.
std::string DriverFolder();

// The viewer's settings key (under HKEY_CURRENT_USER): removed, or written as an earlier run
// leaves it with the receiver at the given place and no quick guide after the start.
inline constexpr char kSettingsKeyPath[] = "Software\\Corvanex\\Vistrel";
void DeleteSettingsKey();
bool WriteExistingSettings(const std::string& address, int webPort);
// The receiver simulator at "address:port" (VISTREL_TEST_RECEIVER), started by the test script.
std::optional<std::pair<std::string, int>> SimulatedReceiver();

}  // namespace satlyx::viewer::testing
