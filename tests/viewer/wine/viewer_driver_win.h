#pragma once
// A small Windows test driver for vistrel.exe: starts it, finds its windows and message boxes,
// reads their texts, presses their buttons and waits for its exit code.

#include <windows.h>

#include <optional>
#include <string>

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

// A dialog of the process that holds control `controlId` of window class `controlClass`.
HWND WaitForDialog(DWORD processId, int controlId, const std::wstring& controlClass,
                   DWORD timeoutMs);
// Waits until the window is gone or hidden.
bool WaitUntilHidden(HWND window, DWORD timeoutMs);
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

}  // namespace satlyx::viewer::testing
