/*
 * Runs a viewer program as a separate process and operates it from outside, through its windows. A
 * caller normally prepares the registry settings, starts the process, waits for a window by
 * process id, and passes the returned handle to the helpers that read or press things. The waits
 * poll with a short sleep until a match or a timeout. Sent messages block until the viewer has
 * handled them, while posted ones return at once. Messages that carry pointers which Windows does
 * not translate between processes need memory allocated inside the target process, which is what
 * RemoteBuffer provides.
 */
#include "viewer_driver_win.h"

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <vector>

#include "common/bytes/byte_order.h"

namespace satlyx::viewer::testing {

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;
constexpr DWORD kPollMs = 50;

// Carries the search criteria into the EnumWindows callback and the result back out, through the
// single LPARAM that the callback receives.
struct Search {
    DWORD processId;
    bool (*accept)(HWND);
    HWND found = nullptr;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // The process check comes first, so accept never runs on windows of other programs. Hidden
    // windows are skipped even if they would match.
    if (owner == search->processId && ::IsWindowVisible(window) && search->accept(window)) {
        search->found = window;
        // FALSE ends the enumeration, so the first match wins and is not overwritten by a later
        // one.
        return FALSE;
    }
    return TRUE;
}

// Returns the first visible top-level window of the process that accept approves, or null after
// the timeout. Because accept is a plain function pointer, it cannot capture values;
// HasSearchedControl gets its criteria from g_controlSearch instead.
HWND WaitForWindow(DWORD processId, bool (*accept)(HWND), DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        Search search{processId, accept};
        ::EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // The time is checked after a search, so even a timeout of 0 looks once. Unsigned
        // subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32 ms.
        if (::GetTickCount() - start > timeoutMs) return nullptr;
        ::Sleep(kPollMs);
    }
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window)
{
    int length = ::GetWindowTextLengthW(window);
    // One extra character makes room for the terminator that GetWindowTextW writes; the resize
    // below drops it again. A text of 5 characters uses a buffer of 6.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

bool IsMessageBox(HWND window)
{
    // "#32770" is the system class of all standard dialogs, so the class alone does not single out
    // a message box. The text control narrows it down, and the startup progress dialog is ruled
    // out explicitly.
    return ClassOf(window) == L"#32770" && ::GetDlgItem(window, kMessageBoxTextId) != nullptr &&
           !IsStartupProgressDialog(window);
}

bool IsMainWindow(HWND window)
{
    return ClassOf(window) == L"Vistrel Class" && TextOf(window) == L"Vistrel";
}

}  // namespace

std::string DriverFolder()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // Keeps the trailing separator, so file names can be appended directly. Without any separator,
    // npos + 1 wraps to 0 and the folder is empty, which makes the names relative.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

ViewerProcess::ViewerProcess(const std::string& arguments)
{
    std::string folder = DriverFolder();
    std::string program = folder + "vistrel.exe";
    // The viewer runs with this as its current directory. An already existing folder makes
    // CreateDirectoryA fail, which is harmless, so the result is ignored.
    std::string workFolder = folder + "vistrel-work";
    ::CreateDirectoryA(workFolder.c_str(), nullptr);
    // The program path is passed separately, so the line must still begin with a program name;
    // otherwise the first argument would land in argv[0].
    std::string commandLine = "vistrel.exe " + arguments;
    // CreateProcessA takes a non-const pointer for the command line, hence a writable copy with
    // its own terminator.
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         workFolder.c_str(), &startup, &info)) {
        ::CloseHandle(info.hThread);
        // Only the process handle is kept, for waiting and terminating. If the start fails,
        // neither member is assigned here, and the other methods test process_ before using it.
        process_ = info.hProcess;
        id_ = info.dwProcessId;
    }
}

ViewerProcess::~ViewerProcess()
{
    if (!process_) return;
    // A wait of 0 ms only asks whether the process still runs. If it does, it is ended with exit
    // code 99 and given up to 10 s to disappear, so that it does not overlap with a following
    // start.
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_, 99);
        ::WaitForSingleObject(process_, 10000);
    }
    ::CloseHandle(process_);
}

std::optional<DWORD> ViewerProcess::WaitForExit(DWORD timeoutMs)
{
    // An empty result means either that the process never started or that it is still running
    // after the timeout. The exit code is read only once the process has ended.
    if (!process_ || ::WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
}

std::optional<MessageBoxWindow> WaitForMessageBox(DWORD processId, DWORD timeoutMs)
{
    HWND box = WaitForWindow(processId, IsMessageBox, timeoutMs);
    if (!box) return std::nullopt;
    MessageBoxWindow found;
    found.window = box;
    found.caption = TextOf(box);
    found.text = TextOf(::GetDlgItem(box, kMessageBoxTextId));
    found.owner = ::GetWindow(box, GW_OWNER);
    found.hasOk = ::GetDlgItem(box, IDOK) != nullptr;
    // Both buttons must exist; a box with only one of them does not count as a yes/no question.
    found.hasYesNo = ::GetDlgItem(box, IDYES) != nullptr && ::GetDlgItem(box, IDNO) != nullptr;
    return found;
}

HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs)
{
    return WaitForWindow(processId, IsMainWindow, timeoutMs);
}

bool IsStartupProgressDialog(HWND window)
{
    // The dialog is recognised by control 1000 being a progress bar. The class check matters
    // because another dialog may use the same id for a different control.
    HWND bar = ::GetDlgItem(window, 1000);
    return bar && ClassOf(bar) == L"msctls_progress32";
}

// Posts the notification a real click would produce, with the id in the low word and BN_CLICKED in
// the high word. Posting keeps the caller from blocking if the handler opens another modal dialog.
void PressButton(HWND dialog, int buttonId)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, buttonId)));
}

namespace {

struct ControlSearch {
    int controlId;
    const wchar_t* controlClass;
};
// Passes the criteria to HasSearchedControl, which has no parameter for them. EnumWindows calls
// back on the calling thread, so a thread-local value reaches the callback and parallel searches
// on other threads do not disturb it.
thread_local ControlSearch g_controlSearch{};

bool HasSearchedControl(HWND window)
{
    if (ClassOf(window) != L"#32770") return false;
    HWND control = ::GetDlgItem(window, g_controlSearch.controlId);
    // Comparing a wstring with the pointer compares the characters, not the addresses.
    return control && ClassOf(control) == g_controlSearch.controlClass;
}

}  // namespace

HWND WaitForDialogWithControl(DWORD processId, int controlId, const wchar_t* controlClass,
                              DWORD timeoutMs)
{
    // Must be set before the wait starts. Only the pointer to the class name is stored, so the
    // string has to stay alive until the wait returns.
    g_controlSearch = {controlId, controlClass};
    return WaitForWindow(processId, HasSearchedControl, timeoutMs);
}

HWND WaitForSettingsDialog(DWORD processId, DWORD timeoutMs)
{
    return WaitForDialogWithControl(processId, 1006, L"Edit", timeoutMs);
}

bool CancelSettingsDialog(DWORD processId, DWORD timeoutMs)
{
    HWND dialog = WaitForSettingsDialog(processId, timeoutMs);
    if (!dialog) return false;
    PressButton(dialog, 1007);
    // The timeout applies to each wait separately, so the whole call can take about twice
    // timeoutMs.
    return WaitUntilGone(dialog, timeoutMs);
}

bool WaitUntilGone(HWND window, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    // A hidden window counts as gone, even if its handle still exists.
    while (::IsWindow(window) && ::IsWindowVisible(window)) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(kPollMs);
    }
    return true;
}

HWND StatusBarOf(HWND mainWindow)
{
    return ::GetDlgItem(mainWindow, 1);
}

// SB_GETTEXTA lies in the message range above WM_USER, where Windows does not translate pointers
// between processes. The status bar therefore writes into memory allocated in its own process, and
// the text is copied back from there.
std::optional<std::string> ReadStatusBarPart(HWND statusBar, int part)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(statusBar, &processId);
    HANDLE process =
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) return std::nullopt;
    constexpr SIZE_T kBufferSize = 1024;
    void* remote =
        ::VirtualAllocEx(process, nullptr, kBufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    std::optional<std::string> text;
    if (remote) {
        // The low word of the reply is the text length; the high word holds the drawing style and
        // must be cut off.
        auto length = static_cast<size_t>(
            LOWORD(::SendMessageA(statusBar, SB_GETTEXTLENGTHA, static_cast<WPARAM>(part), 0)));
        // Strictly less leaves one byte for the terminator, so the longest text that is read has
        // 1023 characters.
        if (length < kBufferSize) {
            ::SendMessageA(statusBar, SB_GETTEXTA, static_cast<WPARAM>(part),
                           reinterpret_cast<LPARAM>(remote));
            std::string buffer(length, '\0');
            SIZE_T read = 0;
            if (::ReadProcessMemory(process, remote, buffer.data(), length, &read) &&
                read == length) {
                text = buffer;
            }
        }
        ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(process);
    return text;
}

std::string WaitForStatusBarPart(HWND statusBar, int part, const std::string& expected,
                                 DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        std::string seen = ReadStatusBarPart(statusBar, part).value_or("<unreadable>");
        // Returns the last text seen on a timeout too, so the caller has to compare it with the
        // expected text and can show what was there instead.
        if (seen == expected || ::GetTickCount() - start > timeoutMs) return seen;
        ::Sleep(kPollMs);
    }
}

std::optional<RECT> StatusBarPartRect(HWND statusBar, int part)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(statusBar, &processId);
    RemoteBuffer buffer(processId, sizeof(RECT));
    if (!buffer.Valid()) return std::nullopt;
    // The rectangle is in the client coordinates of the status bar, not of the screen or the main
    // window.
    if (!::SendMessageA(statusBar, SB_GETRECT, static_cast<WPARAM>(part), buffer.At())) {
        return std::nullopt;
    }
    RECT r{};
    if (!buffer.Read(&r, sizeof r)) return std::nullopt;
    return r;
}

HWND VideoChildOf(HWND mainWindow)
{
    for (HWND child = ::GetWindow(mainWindow, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Children come in Z order from the top, so this picks the topmost visible child that is
        // not the status bar.
        if (child != StatusBarOf(mainWindow) && ::IsWindowVisible(child)) return child;
    }
    return nullptr;
}

RECT ChildRectOf(HWND child)
{
    // Starts from screen coordinates and converts them to the parent's client area. The count of 2
    // makes MapWindowPoints treat the RECT as two points, its top-left and bottom-right corners.
    RECT r = WindowRectOf(child);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT WindowRectOf(HWND window)
{
    RECT r{};
    ::GetWindowRect(window, &r);
    return r;
}

RECT ClientRectOf(HWND window)
{
    RECT r{};
    ::GetClientRect(window, &r);
    return r;
}

// Returns only after the viewer has handled the command. For a command that opens a modal dialog,
// PostCommand is the one that does not block until the dialog closes.
void SendCommand(HWND window, int commandId)
{
    ::SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(commandId), 0);
}

void PostCommand(HWND window, int commandId)
{
    ::PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(commandId), 0);
}

// Delivered straight to the window procedure, bypassing the message queue, so the viewer's message
// loop does not see this key. PostKey goes through the queue.
void SendKey(HWND window, WPARAM key)
{
    ::SendMessageA(window, WM_KEYDOWN, key, 0);
}

bool SaveScreenshot(HWND window, const std::string& path)
{
    // Without a window the whole primary screen is captured. The pixels are copied from the
    // screen, so anything lying over the window appears in the picture too.
    RECT r{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (window) ::GetWindowRect(window, &r);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the screen DC on purpose: a fresh memory DC holds a monochrome bitmap, and a
    // bitmap compatible with it would lose all colour.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The previous bitmap is selected back after the copy because GetDIBits requires that the
    // bitmap is not selected into a DC.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height means rows run from bottom to top, which is also how the file stores them,
    // so no flipping is needed.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Each row is padded to a multiple of 4 bytes. A width of 5 needs 15 bytes: 15 + 3 = 18, and
    // clearing the low two bits gives 16.
    DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(stride * static_cast<DWORD>(height));
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    // File header and info header, written field by field in little-endian order.
    std::vector<uint8_t> header(14 + 40, 0);
    header[0] = 'B';
    header[1] = 'M';
    // The total size, followed by the offset of the pixels, which is always 54 here. A 5 by 2
    // picture has 2 * 16 = 32 pixel bytes and makes a file of 86 bytes.
    PutUInt32LE(&header[2], static_cast<uint32_t>(header.size() + pixels.size()));
    PutUInt32LE(&header[10], static_cast<uint32_t>(header.size()));
    PutUInt32LE(&header[14], 40);
    PutUInt32LE(&header[18], static_cast<uint32_t>(width));
    PutUInt32LE(&header[22], static_cast<uint32_t>(height));
    PutUInt16LE(&header[26], 1);
    PutUInt16LE(&header[28], 24);
    PutUInt32LE(&header[34], static_cast<uint32_t>(pixels.size()));
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fwrite(header.data(), 1, header.size(), out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    return std::fclose(out) == 0;
}

// This overload accepts any control class and hands its criteria over through the LPARAM, so it
// does not touch g_controlSearch.
HWND WaitForDialogWithControl(DWORD processId, int controlId, DWORD timeoutMs)
{
    struct Wanted {
        DWORD processId;
        int controlId;
        HWND found = nullptr;
    } wanted{processId, controlId};
    DWORD start = ::GetTickCount();
    for (;;) {
        ::EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* w = reinterpret_cast<Wanted*>(parameter);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner != w->processId || !::IsWindowVisible(window) ||
                    ClassOf(window) != L"#32770" || !::GetDlgItem(window, w->controlId))
                    return TRUE;
                w->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&wanted));
        if (wanted.found) return wanted.found;
        if (::GetTickCount() - start > timeoutMs) return nullptr;
        ::Sleep(kPollMs);
    }
}

std::vector<std::wstring> ComboTexts(HWND dialog, int comboId)
{
    HWND combo = ::GetDlgItem(dialog, comboId);
    // Standard combo box messages are translated between processes by Windows, so local buffers
    // work here. A missing combo box gives a count of 0 and an empty list.
    auto count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    std::vector<std::wstring> texts;
    for (int i = 0; i < count; ++i) {
        auto length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // An error reply is negative and is treated as length 0, which still leaves room for a
        // terminator.
        std::wstring text(static_cast<size_t>(length < 0 ? 0 : length) + 1, L'\0');
        ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(text.data()));
        text.resize(wcslen(text.c_str()));
        texts.push_back(text);
    }
    return texts;
}

std::wstring ComboSelectedText(HWND dialog, int comboId)
{
    auto selected = ::SendDlgItemMessageW(dialog, comboId, CB_GETCURSEL, 0, 0);
    std::vector<std::wstring> texts = ComboTexts(dialog, comboId);
    // With no selection the reply is CB_ERR (-1), which gives an empty text. The upper check is
    // needed because the selection and the texts are read by separate messages.
    if (selected < 0 || static_cast<size_t>(selected) >= texts.size()) return {};
    return texts[static_cast<size_t>(selected)];
}

std::wstring ListBoxSelectedText(HWND dialog, int listId)
{
    HWND list = ::GetDlgItem(dialog, listId);
    auto selected = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (selected < 0) return {};
    auto length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    std::wstring text(static_cast<size_t>(length < 0 ? 0 : length) + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(selected),
                   reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
}

// CB_SETCURSEL does not notify the dialog by itself, so CBN_SELCHANGE is sent by hand; without it
// the dialog would not react as it does to a user's choice.
void SelectComboEntry(HWND dialog, int comboId, int index)
{
    HWND combo = ::GetDlgItem(dialog, comboId);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(combo));
}

void PostKey(HWND window, WPARAM key)
{
    ::PostMessageW(window, WM_KEYDOWN, key, 0);
}

std::wstring ControlText(HWND dialog, int controlId)
{
    // Holds up to 4095 characters plus the terminator; longer texts are cut. Zeroing it makes a
    // missing control read as an empty text.
    wchar_t text[4096] = {};
    ::SendMessageW(::GetDlgItem(dialog, controlId), WM_GETTEXT, 4096,
                   reinterpret_cast<LPARAM>(text));
    return text;
}

RemoteBuffer::RemoteBuffer(DWORD processId, size_t size)
{
    process_ = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                             processId);
    if (process_) {
        // This address is meaningful only inside the target process and must never be dereferenced
        // here. It can only be used through Read, Write or a message.
        address_ = ::VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE,
                                    PAGE_READWRITE);
    }
}

RemoteBuffer::~RemoteBuffer()
{
    // The memory goes first, since freeing it needs the process handle that is closed next.
    if (address_) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) ::CloseHandle(process_);
}

// Succeeds only if every byte was copied, and fails if the allocation did. The caller must keep
// offset + size within the size given to the constructor.
bool RemoteBuffer::Write(const void* data, size_t size, size_t offset)
{
    SIZE_T written = 0;
    return address_ && ::WriteProcessMemory(process_, static_cast<char*>(address_) + offset, data,
                                            size, &written) &&
           written == size;
}

bool RemoteBuffer::Read(void* data, size_t size, size_t offset) const
{
    SIZE_T read = 0;
    return address_ &&
           ::ReadProcessMemory(process_, static_cast<char*>(address_) + offset, data, size,
                               &read) &&
           read == size;
}

namespace {

DWORD ProcessOf(HWND window)
{
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    return id;
}

}  // namespace

std::string ListViewText(HWND list, int row, int column)
{
    constexpr size_t kTextRoom = 1024;
    // One block holds the item structure at offset 0 and the text room directly behind it. LVITEMA
    // contains a pointer, so this process and the target must have the same pointer size for the
    // layouts to agree.
    RemoteBuffer remote(ProcessOf(list), sizeof(LVITEMA) + kTextRoom);
    if (!remote.Valid()) return "<no buffer>";
    LVITEMA item{};
    item.iSubItem = column;
    // Must be the address as the list's process sees it, because the list itself writes the text
    // there.
    item.pszText = reinterpret_cast<char*>(remote.At(sizeof(LVITEMA)));
    item.cchTextMax = static_cast<int>(kTextRoom);
    remote.Write(&item, sizeof item);
    auto length = ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), remote.At());
    std::string text(kTextRoom, '\0');
    remote.Read(text.data(), kTextRoom, sizeof(LVITEMA));
    // The reply is the number of characters copied, so this drops the unused rest of the buffer.
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return text;
}

bool SelectListViewRow(HWND list, int row)
{
    RemoteBuffer remote(ProcessOf(list), sizeof(LVITEMA));
    if (!remote.Valid()) return false;
    LVITEMA item{};
    // The mask names the bits to change and state gives their new values; states outside the mask
    // stay as they are.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    remote.Write(&item, sizeof item);
    return ::SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), remote.At()) != 0;
}

bool DoubleClickListViewRow(HWND list, int row)
{
    if (!SelectListViewRow(list, row)) return false;
    RemoteBuffer remote(ProcessOf(list), sizeof(RECT));
    // LVM_GETITEMRECT reads the wanted kind of rectangle from the left field and then overwrites
    // the whole structure with the result, so the code has to be written to the target first.
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    if (!remote.Valid() || !remote.Write(&bounds, sizeof bounds)) return false;
    if (!::SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), remote.At())) return false;
    remote.Read(&bounds, sizeof bounds);
    // The centre of the row in the list's client coordinates: with left 0, right 200, top 17 and
    // bottom 34 it is (100, 25). True means only that the clicks were posted, not that they were
    // handled.
    LPARAM point = MAKELPARAM((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    ::PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    ::PostMessageA(list, WM_LBUTTONUP, 0, point);
    return true;
}

void DeleteSettingsKey()
{
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKeyPath);
}

bool WriteExistingSettings(const std::string& address, int webPort)
{
    // Removes values left by an earlier run, so the key holds only what is written below.
    DeleteSettingsKey();
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Stored as a fixed 16 bytes. At most 15 characters are copied into the zeroed buffer, so a
    // terminator always remains and longer addresses are cut.
    char text[16] = {};
    address.copy(text, sizeof text - 1);
    ::RegSetValueExA(key, "Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 16);
    DWORD port = static_cast<DWORD>(webPort);
    ::RegSetValueExA(key, "WebPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    // No quick guide after the start: it would ask the receiver and hold the main window for 5 s.
    ::RegSetValueExA(key, "QuickEPG", 0, REG_SZ, reinterpret_cast<const BYTE*>("No\0"), 4);
    // Timeshift off: every test that does not turn it on shows that off is the viewer as before.
    DWORD minutes = 0;
    ::RegSetValueExA(key, "TimeshiftMinutes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minutes),
                     4);
    ::RegCloseKey(key);
    return true;
}

std::optional<std::pair<std::string, int>> SimulatedReceiver()
{
    const char* place = std::getenv("VISTREL_TEST_RECEIVER");
    if (!place) return std::nullopt;
    std::string text(place);
    size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    // Splits at the first colon: "host:9000" gives "host" and 9000. A port that does not start
    // with a number becomes 0.
    return std::make_pair(text.substr(0, colon), std::atoi(text.c_str() + colon + 1));
}

}  // namespace satlyx::viewer::testing
