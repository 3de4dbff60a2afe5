/*
 * Supplies what the viewer Wine tests stand on: text and file polling, access to the settings key,
 * and fixtures that tie one viewer process to a simulated receiver. Environment variables name the
 * logs and receivers; for the simulator logs a path beside the driver's folder stands in when the
 * variable is empty. Waiting is done by re-reading files until a condition holds, so helpers
 * return empty results on failure and leave the verdict to the test. SetUp fills the receiver
 * address before requests are made, and TearDown ends the viewer before it removes the state that
 * viewer used.
 */
#include "viewer_wine_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/net/socket.h"

namespace satlyx::viewer::testing {

namespace {

// A log the test script keeps next to the driver's folder, unless a variable names another place.
std::string LogPath(const char* variable, const char* name)
{
    std::string path = Variable(variable);
    // The folder is joined without a separator, so DriverFolder() has to end in a backslash.
    return path.empty() ? DriverFolder() + "..\\" + name : path;
}

std::optional<std::pair<std::string, int>> ReceiverAt(const char* variable)
{
    std::string text = Variable(variable);
    size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(text.substr(0, colon), std::atoi(text.c_str() + colon + 1));
}

}  // namespace

std::string ReadWholeFile(const std::string& path)
{
    // Binary mode keeps CR LF pairs, so text sizes match file sizes. A file that cannot be opened
    // reads as empty, which lets the polling callers simply try again.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search moves on by one character, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::string Variable(const char* name)
{
    char value[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableA(name, value, MAX_PATH);
    // On success the length excludes the terminator; for a value that does not fit, the call
    // returns the size needed instead. A value of 260 characters therefore returns 261 and reads
    // as empty, while 259 still fit.
    return length < MAX_PATH ? std::string(value, length) : std::string();
}

std::string SimulatorLog()
{
    return ReadWholeFile(LogPath("VISTREL_TEST_SIM_LOG", "viewer-wine-sim.log"));
}

std::string SecondSimulatorLog()
{
    return ReadWholeFile(LogPath("VISTREL_TEST_SIM2_LOG", "viewer-wine-sim2.log"));
}

std::string SimulatorLogSince(size_t from)
{
    std::string log = SimulatorLog();
    // The check keeps substr from throwing when the log is now shorter than the remembered size.
    return from < log.size() ? log.substr(from) : std::string();
}

bool WaitForSimulatorLog(size_t from, const std::string& part, DWORD timeoutMs)
{
    return WaitFor([&] { return SimulatorLogSince(from).find(part) != std::string::npos; },
                   timeoutMs, 100);
}

std::string StandinLogPath()
{
    return Variable("SATLYX_STANDIN_LOG");
}

std::string StandinLog()
{
    return ReadWholeFile(StandinLogPath());
}

bool WaitForStandinLog(const std::string& part, DWORD timeoutMs)
{
    return WaitFor([&] { return StandinLog().find(part) != std::string::npos; }, timeoutMs, 100);
}

std::string WorkFolder()
{
    return DriverFolder() + "vistrel-work\\";
}

std::vector<std::string> BitmapsIn(const std::string& folder)
{
    // The folder needs its trailing backslash, because the pattern and the file names are appended
    // directly.
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((folder + "*.bmp").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        found.push_back(folder + entry.cFileName);
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return found;
}

void ClearBitmaps(const std::string& folder)
{
    for (const std::string& path : BitmapsIn(folder)) ::DeleteFileA(path.c_str());
}

std::vector<std::string> WaitForBitmaps(const std::string& folder, DWORD timeoutMs)
{
    std::vector<std::string> found;
    // Each poll overwrites the list, so the caller gets the very listing that ended the wait, or
    // an empty one after a timeout.
    WaitFor([&] { return !(found = BitmapsIn(folder)).empty(); }, timeoutMs);
    return found;
}

std::string ReadClosedFile(const std::string& path, DWORD timeoutMs)
{
    WaitFor(
        [&] {
            // Share mode 0 makes the open fail while the writer still holds the file, and also
            // while the file does not exist yet, so this one test covers both waits.
            HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            ::CloseHandle(file);
            return true;
        },
        timeoutMs);
    // Also reached after a timeout; the result is then whatever can be read, possibly nothing.
    return ReadWholeFile(path);
}

std::string ScreenshotPath(const std::string& name)
{
    std::string folder = Variable("VISTREL_TEST_SCREENSHOTS");
    if (folder.empty()) folder = DriverFolder() + "..\\viewer-screenshots";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\" + name;
}

void WaitUntilPainted(HWND window)
{
    // The reply comes once the viewer's thread has handled the messages before it; then the
    // pending paint is done at once, and a short pause lets the display server show it.
    if (window) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
    }
    ::Sleep(200);
}

bool SavePaintedScreenshot(HWND window, const std::string& name)
{
    WaitUntilPainted(window);
    return SaveScreenshot(window, ScreenshotPath(name));
}

ExistingSettings::ExistingSettings(const std::string& address, int webPort)
{
    // The order matters: RegOpenKeyExA opens but never creates a key, so the settings must be
    // written first. On failure key_ stays null, which turns Text and Number into no-ops and makes
    // Written() false.
    if (!WriteExistingSettings(address, webPort) ||
        ::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_WRITE, &key_) !=
            ERROR_SUCCESS) {
        key_ = nullptr;
        ADD_FAILURE() << "the settings key cannot be written";
    }
}

ExistingSettings::~ExistingSettings()
{
    if (key_) ::RegCloseKey(key_);
}

ExistingSettings& ExistingSettings::Text(const char* name, const std::string& text, DWORD size)
{
    std::string bytes = text;
    // Pads or cuts to exactly size bytes: "abc" with size 8 gets five zeros, while "abcd" with
    // size 4 is stored without a terminator.
    bytes.resize(size, '\0');
    if (key_) {
        ::RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), size);
    }
    return *this;
}

ExistingSettings& ExistingSettings::Number(const char* name, DWORD value)
{
    if (key_) {
        ::RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    }
    return *this;
}

std::map<std::string, std::string> RegistryValues()
{
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return values;
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Both lengths are reset on each pass, since the call replaces the buffer sizes with the
        // lengths it stored.
        DWORD nameLength = sizeof name;
        BYTE data[8192];
        DWORD dataLength = sizeof data;
        DWORD type = 0;
        if (::RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS) {
            break;
        }
        // A REG_DWORD of 1 becomes "4:" followed by the bytes 01 00 00 00.
        values[std::string(name, nameLength)] =
            std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), dataLength);
    }
    ::RegCloseKey(key);
    return values;
}

std::string RegistryText(const char* name)
{
    auto values = RegistryValues();
    auto found = values.find(name);
    // The type is all digits, so the first colon is the separator and later ones, as in "1:C:\x",
    // stay in the text. Padding zeros are kept too.
    return found == values.end() ? "" : found->second.substr(found->second.find(':') + 1);
}

bool SettingsKeyExists()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

std::optional<std::pair<std::string, int>> SecondSimulatedReceiver()
{
    return ReceiverAt("VISTREL_TEST_RECEIVER2");
}

void ViewerWineFixture::SetUpTestSuite()
{
    ASSERT_TRUE(net::StartSocketLibrary());
}

void ViewerWineFixture::TearDownTestSuite()
{
    net::StopSocketLibrary();
}

void ViewerWineFixture::SetUp()
{
    receiver_ = SimulatedReceiver();
    if (receiver_) {
        SetText(access_.Address, receiver_->first);
        access_.WebPort = receiver_->second;
    }
}

void ViewerWineFixture::TearDown()
{
    // A viewer the test left running ends before the next test starts its own.
    viewer_.reset();
    main_ = nullptr;
    if (receiver_) Simulator("/sim/fault?clear=1");
    // Comes after the viewer has ended, because a closing viewer records its window position and
    // could write to the key again.
    DeleteSettingsKey();
}

std::string ViewerWineFixture::Simulator(const std::string& path)
{
    auto reply = engine_.SendReceiverRequest(RequestKind::GetFile, path);
    return reply ? std::string(reply->Text()) : std::string("no reply");
}

std::string ViewerWineFixture::SimulatorBody(const std::string& path)
{
    auto reply = engine_.SendReceiverRequest(RequestKind::GetFile, path);
    if (!reply) return "<no reply>";
    std::string text(reply->Text());
    // The body starts after the blank line that ends the headers, four characters further on. A
    // reply without one is returned whole.
    size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? text : text.substr(end + 4);
}

std::string ViewerWineFixture::CurrentService()
{
    std::string state = Simulator("/sim/state");
    size_t at = state.find("\"service\":\"");
    if (at == std::string::npos) return state;
    // Skips the 11 characters of "service":" including its quotes, so the name runs up to the next
    // quote.
    at += 11;
    return state.substr(at, state.find('"', at) - at);
}

void ViewerWineFixture::ResetReceiver(const char* serviceKey)
{
    // Faults go first so that a leftover one cannot spoil the requests below. A failed ASSERT
    // leaves only this method; the calling test runs on.
    Simulator("/sim/fault?clear=1");
    ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::Wakeup).has_value());
    if (serviceKey) {
        ASSERT_TRUE(
            engine_.SendReceiverRequest(RequestKind::SwitchService, serviceKey).has_value());
    }
}

ExistingSettings ViewerWineFixture::SettingsForReceiver() const
{
    return ExistingSettings(receiver_ ? receiver_->first : "127.0.0.1",
                            receiver_ ? receiver_->second : 1);
}

ViewerProcess& ViewerWineFixture::LaunchViewer(const std::string& arguments)
{
    // The old viewer must be gone before the new one is constructed, since a second running copy
    // is refused. Assigning the pointer alone would construct the new process first.
    viewer_.reset();
    main_ = nullptr;
    viewer_ = std::make_unique<ViewerProcess>(arguments);
    EXPECT_TRUE(viewer_->Started()) << "vistrel.exe did not start";
    return *viewer_;
}

HWND ViewerWineFixture::StartViewer(const std::string& arguments)
{
    LaunchViewer(arguments);
    main_ = WaitForMainWindow(viewer_->Id(), kWindowWaitMs);
    return main_;
}

void ViewerWineFixture::CloseViewer(UINT message)
{
    ASSERT_TRUE(viewer_) << "no viewer to close";
    // After LaunchViewer the main window is not known yet, so it is looked up here.
    if (!main_) main_ = WaitForMainWindow(viewer_->Id(), kWindowWaitMs);
    ASSERT_NE(main_, nullptr);
    ::PostMessageA(main_, message, message == WM_SYSCOMMAND ? SC_CLOSE : 0, 0);
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    main_ = nullptr;
}

void ViewerPlaybackFixture::SetUp()
{
    // Runs first because HaveReceiver() depends on the receiver it finds. A skip here also keeps
    // the test body from running.
    ViewerWineFixture::SetUp();
    if (!HaveReceiver()) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
    if (StandinLogPath().empty()) GTEST_SKIP() << "SATLYX_STANDIN_LOG is not set";
    ::DeleteFileA(StandinLogPath().c_str());
    ClearBitmaps(WorkFolder());
    ASSERT_TRUE(SettingsForReceiver().Written());
}

HRESULT CallStandinExport(const char* name)
{
    HMODULE module = ::LoadLibraryA((DriverFolder() + "outside-standins.dll").c_str());
    if (!module) return E_FAIL;
    auto function = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(::GetProcAddress(module, name)));
    // The export has to return before the library is freed. A missing library and a missing export
    // both give E_FAIL.
    HRESULT hr = function ? function() : E_FAIL;
    ::FreeLibrary(module);
    return hr;
}

SystemComponentsRegistered::SystemComponentsRegistered()
{
    ::SetEnvironmentVariableA("SATLYX_STANDINS_AS", "system");
    registered_ = SUCCEEDED(CallStandinExport("DllRegisterServer"));
    ::SetEnvironmentVariableA("SATLYX_STANDINS_AS", nullptr);
}

SystemComponentsRegistered::~SystemComponentsRegistered()
{
    // Registers again instead of unregistering: the constructor has removed the variable by now,
    // so this call runs without the "system" setting.
    CallStandinExport("DllRegisterServer");
}

}  // namespace satlyx::viewer::testing
