#pragma once
// What every viewer Wine test shares: the receiver simulators the test script started, the
// viewer's settings key, one vistrel.exe with its main window, the logs of the simulator and of
// the stand-ins, and the folder the screenshots go to. A test file keeps only its own steps.

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/upload_buffer.h"
#include "viewer_driver_win.h"

namespace satlyx::viewer::testing {

constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kExitWaitMs = 30000;
// A channel switch, from the command to the new picture.
constexpr DWORD kSwitchWaitMs = 30000;
// The question the viewer asks when the stream broke.
inline const std::wstring kInterrupted =
    L"Die Wiedergabe wurde unterbrochen.\n\nSoll versucht werden fortzusetzen?";

// Polls until the condition holds; false when it still does not after the time. The condition is
// asked once more at the end, so a slow machine loses no last chance.
template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs, DWORD pollMs = 50)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount() - start >= timeoutMs) return condition();
        ::Sleep(pollMs);
    }
}

std::string ReadWholeFile(const std::string& path);
size_t CountOf(const std::string& text, const std::string& part);
// An environment variable of this process, empty when unset.
std::string Variable(const char* name);

// The request logs of the simulator and of the second one (for a change of address).
std::string SimulatorLog();
std::string SecondSimulatorLog();
// The part of the simulator's log written since `from` (a size of the log taken before).
std::string SimulatorLogSince(size_t from);
bool WaitForSimulatorLog(size_t from, const std::string& part, DWORD timeoutMs);

// What the stand-in filters logged (SATLYX_STANDIN_LOG), and waiting for a line of it.
std::string StandinLogPath();
std::string StandinLog();
bool WaitForStandinLog(const std::string& part, DWORD timeoutMs);

// The viewer's working folder (its snapshots and cache copies), with a trailing backslash.
std::string WorkFolder();
// The bitmap files in a folder, with their paths.
std::vector<std::string> BitmapsIn(const std::string& folder);
void ClearBitmaps(const std::string& folder);
// Waits for a bitmap to appear in the folder; the ones there then.
std::vector<std::string> WaitForBitmaps(const std::string& folder, DWORD timeoutMs);
// A file's bytes once its writer has closed it (it can be opened without sharing then).
std::string ReadClosedFile(const std::string& path, DWORD timeoutMs = 10000);
// Where a screenshot of that name is saved; the folder is made when missing.
std::string ScreenshotPath(const std::string& name);
// Returns once the window's thread has handled what it was sent so far and the window has painted.
void WaitUntilPainted(HWND window);
// Saves a screenshot of the window (null: the screen) once it has painted.
bool SavePaintedScreenshot(HWND window, const std::string& name);

// The settings key as an earlier run leaves it (WriteExistingSettings); a test adds the values it
// is about. The key is closed when the object goes.
class ExistingSettings {
   public:
    ExistingSettings(const std::string& address, int webPort);
    ~ExistingSettings();
    ExistingSettings(const ExistingSettings&) = delete;
    ExistingSettings& operator=(const ExistingSettings&) = delete;

    // A text value of its fixed size, padded with zeros.
    ExistingSettings& Text(const char* name, const std::string& text, DWORD size);
    ExistingSettings& Number(const char* name, DWORD value);
    bool Written() const { return key_ != nullptr; }

   private:
    HKEY key_ = nullptr;
};

// Every value of the settings key by name, as "type:bytes".
std::map<std::string, std::string> RegistryValues();
// The bytes of one value of the settings key, empty when it is missing.
std::string RegistryText(const char* name);
bool SettingsKeyExists();

// The second receiver simulator at "address:port" (VISTREL_TEST_RECEIVER2).
std::optional<std::pair<std::string, int>> SecondSimulatedReceiver();

// The base of the viewer Wine tests. Sockets for the whole suite; a request engine to the
// simulator when the script started one; at most one viewer per test, closed by the test or
// ended when it goes; the settings key removed and the simulator's faults cleared after each test.
class ViewerWineFixture : public ::testing::Test {
   protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // True with the simulator known; without one the caller skips.
    bool HaveReceiver() const { return receiver_.has_value(); }
    // A request to the simulator's control pages (or any page); "no reply" when none came.
    std::string Simulator(const std::string& path);
    // The reply body alone.
    std::string SimulatorBody(const std::string& path);
    // The name of the service the simulator shows.
    std::string CurrentService();
    // The receiver on (woken) and optionally showing a service, no faults.
    void ResetReceiver(const char* serviceKey = nullptr);
    // The settings key pointing at the simulator.
    ExistingSettings SettingsForReceiver() const;

    // Starts vistrel.exe with the arguments; the main window once it shows, or null.
    HWND StartViewer(const std::string& arguments = "");
    // Starts it without waiting for a window (for message boxes before the main window).
    ViewerProcess& LaunchViewer(const std::string& arguments = "");
    DWORD Id() const { return viewer_->Id(); }
    HWND Main() const { return main_; }
    // Closes the viewer the way its own close does (or with a plain WM_CLOSE) and expects it to
    // end with 0.
    void CloseViewer(UINT message = WM_SYSCOMMAND);

    std::optional<std::pair<std::string, int>> receiver_;
    ViewerSettings access_ = DefaultViewerSettings();
    UploadBuffer upload_;
    ReceiverRequestEngine engine_{access_, upload_};
    std::unique_ptr<ViewerProcess> viewer_;
    HWND main_ = nullptr;
};

// Calls an export of outside-standins.dll in this process: the registration is the prefix's.
HRESULT CallStandinExport(const char* name);

// Registers the stand-ins under the system components' identifiers for as long as it lives.
class SystemComponentsRegistered {
   public:
    SystemComponentsRegistered();
    ~SystemComponentsRegistered();
    SystemComponentsRegistered(const SystemComponentsRegistered&) = delete;
    SystemComponentsRegistered& operator=(const SystemComponentsRegistered&) = delete;
    bool Registered() const { return registered_; }

   private:
    bool registered_ = false;
};

// The base of the tests that play through the stand-ins: the simulator, a fresh stand-in log, no
// snapshots left from before and the settings key pointing at the simulator.
class ViewerPlaybackFixture : public ViewerWineFixture {
   protected:
    void SetUp() override;
};

}  // namespace satlyx::viewer::testing
