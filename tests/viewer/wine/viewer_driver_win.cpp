#include "viewer_driver_win.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/bytes/byte_order.h"

namespace satlyx::viewer::testing {

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;
constexpr DWORD kPollMs = 50;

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
    if (owner == search->processId && ::IsWindowVisible(window) && search->accept(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForWindow(DWORD processId, bool (*accept)(HWND), DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        Search search{processId, accept};
        ::EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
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
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

bool IsMessageBox(HWND window)
{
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
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

ViewerProcess::ViewerProcess(const std::string& arguments)
{
    std::string folder = DriverFolder();
    std::string program = folder + "vistrel.exe";
    std::string workFolder = folder + "vistrel-work";
    ::CreateDirectoryA(workFolder.c_str(), nullptr);
    std::string commandLine = "vistrel.exe " + arguments;
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         workFolder.c_str(), &startup, &info)) {
        ::CloseHandle(info.hThread);
        process_ = info.hProcess;
        id_ = info.dwProcessId;
    }
}

ViewerProcess::~ViewerProcess()
{
    if (!process_) return;
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_, 99);
        ::WaitForSingleObject(process_, 10000);
    }
    ::CloseHandle(process_);
}

std::optional<DWORD> ViewerProcess::WaitForExit(DWORD timeoutMs)
{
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
    found.hasYesNo = ::GetDlgItem(box, IDYES) != nullptr && ::GetDlgItem(box, IDNO) != nullptr;
    return found;
}

HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs)
{
    return WaitForWindow(processId, IsMainWindow, timeoutMs);
}

bool IsStartupProgressDialog(HWND window)
{
    HWND bar = ::GetDlgItem(window, 1000);
    return bar && ClassOf(bar) == L"msctls_progress32";
}

void PressButton(HWND dialog, int buttonId)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, buttonId)));
}

bool SaveScreenshot(HWND window, const std::string& path)
{
    RECT r{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (window) ::GetWindowRect(window, &r);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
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

namespace {
constexpr char kKeyPath[] = "Software\\Corvanex\\Vistrel";
}  // namespace

void DeleteSettingsKey()
{
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kKeyPath);
}

bool WriteExistingSettings(const std::string& address, int webPort)
{
    DeleteSettingsKey();
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return false;
    }
    char text[16] = {};
    address.copy(text, sizeof text - 1);
    ::RegSetValueExA(key, "Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 16);
    DWORD port = static_cast<DWORD>(webPort);
    ::RegSetValueExA(key, "WebPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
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
    return std::make_pair(text.substr(0, colon), std::atoi(text.c_str() + colon + 1));
}

}  // namespace satlyx::viewer::testing
