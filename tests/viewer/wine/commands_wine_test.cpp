// vistrel.exe's commands against the receiver simulator with the stand-in outside filters: a
// favourite key with its restart, mute kept over the rebuild and a second key dropped during a slow
// restart; an unassigned favourite; the deinterlacer key; Escape on the full screen; the power
// commands; the settings dialog (port check, cancel, a new address) and the context menu.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "common/net/socket.h"
#include "viewer/receiver/request_engine.h"
#include "viewer_driver_win.h"

namespace satlyx::viewer::testing {
namespace {

constexpr char kKeyPath[] = "Software\\Corvanex\\Vistrel";
constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kSwitchWaitMs = 30000;
constexpr char kHanseEins[] = "6dca:00c00000:0437:0001:1:0";
constexpr char kHanseZwei[] = "6dcb:00c00000:0437:0001:1:0";
constexpr char kMutedText[] = "  Vol:      X";

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SimulatorLog(const char* name = "viewer-wine-sim.log")
{
    return ReadWholeFile(DriverFolder() + "..\\" + name);
}

std::string StandinLog()
{
    char path[MAX_PATH] = {};
    ::GetEnvironmentVariableA("SATLYX_STANDIN_LOG", path, MAX_PATH);
    return ReadWholeFile(path);
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs)
{
    for (DWORD waited = 0;; waited += 100) {
        if (condition()) return true;
        if (waited >= timeoutMs) return false;
        ::Sleep(100);
    }
}

// The last volume the stand-in renderer was given, or "none".
std::string LastRendererVolume()
{
    const std::string log = StandinLog();
    const std::string marker = "audio-renderer volume ";
    size_t at = log.rfind(marker);
    if (at == std::string::npos) return "none";
    at += marker.size();
    return log.substr(at, log.find('\n', at) - at);
}

void WriteText(HKEY key, const char* name, const std::string& text, DWORD size)
{
    std::string bytes = text;
    bytes.resize(size, '\0');
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), size);
}

// An earlier run's settings: the simulator as receiver, no quick guide, favourites 5 and 7.
void WriteSettings(const std::string& address, int webPort)
{
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kKeyPath);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    WriteText(key, "Address", address, 16);
    DWORD port = static_cast<DWORD>(webPort);
    ::RegSetValueExA(key, "WebPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    WriteText(key, "QuickEPG", "No", 4);
    WriteText(key, "FavoriteData5", kHanseZwei, 64);
    WriteText(key, "FavoriteName5", "Hanse Zwei", 64);
    WriteText(key, "FavoriteData7", kHanseEins, 64);
    WriteText(key, "FavoriteName7", "Hanse Eins", 64);
    ::RegCloseKey(key);
}

// Every value of the settings key by name.
std::map<std::string, std::string> RegistryValues()
{
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return values;
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        BYTE data[8192];
        DWORD dataLength = sizeof data;
        DWORD type = 0;
        if (::RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
            ERROR_SUCCESS) {
            break;
        }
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
    return found == values.end() ? "" : found->second.substr(found->second.find(':') + 1);
}

std::optional<std::pair<std::string, int>> SecondReceiver()
{
    const char* place = std::getenv("VISTREL_TEST_RECEIVER2");
    if (!place) return std::nullopt;
    std::string text(place);
    size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(text.substr(0, colon), std::atoi(text.c_str() + colon + 1));
}

// A visible popup menu window of the process.
HWND VisibleMenuOf(DWORD processId)
{
    HWND menu = nullptr;
    while ((menu = ::FindWindowExA(nullptr, menu, "#32768", nullptr)) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(menu, &owner);
        if (owner == processId && ::IsWindowVisible(menu)) return menu;
    }
    return nullptr;
}

class CommandsWineTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { ASSERT_TRUE(net::StartSocketLibrary()); }
    static void TearDownTestSuite() { net::StopSocketLibrary(); }

    void SetUp() override
    {
        receiver_ = SimulatedReceiver();
        if (!receiver_) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
        SetText(access_.Address, receiver_->first);
        access_.WebPort = receiver_->second;
        // A known start: the receiver on and showing Hanse Eins, no faults.
        Simulator("/sim/fault?clear=1");
        ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::Wakeup).has_value());
        ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::SwitchService, kHanseEins).has_value());
        WriteSettings(receiver_->first, receiver_->second);
    }
    void TearDown() override
    {
        if (receiver_) Simulator("/sim/fault?clear=1");
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kKeyPath);
    }

    std::string Simulator(const std::string& path)
    {
        auto reply = engine_.SendReceiverRequest(RequestKind::GetFile, path);
        return reply ? std::string(reply->Text()) : std::string("no reply");
    }
    std::string CurrentService()
    {
        std::string state = Simulator("/sim/state");
        size_t at = state.find("\"service\":\"");
        if (at == std::string::npos) return state;
        at += 11;
        return state.substr(at, state.find('"', at) - at);
    }
    HWND Start()
    {
        viewer_ = std::make_unique<ViewerProcess>("");
        return WaitForMainWindow(viewer_->Id(), kWindowWaitMs);
    }
    void CloseViewer(HWND main)
    {
        ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    }
    std::string Screenshots()
    {
        std::string shots = DriverFolder() + "..\\viewer-screenshots\\";
        ::CreateDirectoryA(shots.c_str(), nullptr);
        return shots;
    }

    std::optional<std::pair<std::string, int>> receiver_;
    ViewerSettings access_ = DefaultViewerSettings();
    UploadBuffer upload_;
    ReceiverRequestEngine engine_{access_, upload_};
    std::unique_ptr<ViewerProcess> viewer_;
};

TEST_F(CommandsWineTest, FavouriteKeysDeinterlacerAndEscape)
{
    HWND main = Start();
    ASSERT_NE(main, nullptr);
    HWND bar = StatusBarOf(main);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([] { return LastRendererVolume() == "0"; }, kWindowWaitMs))
        << "the startup did not unmute: " << LastRendererVolume();

    // Muted, then F5 with a restart slowed down where the capture filter pumps messages.
    PostKey(main, 'M');
    EXPECT_EQ(WaitForStatusBarPart(bar, 1, kMutedText, 5000), kMutedText);
    EXPECT_EQ(LastRendererVolume(), "-10000");
    const size_t switchesBefore = CountOf(SimulatorLog(), "web GET /cgi-bin/switchService?");
    ASSERT_NE(Simulator("/sim/fault?delay=1500&only=/control/").find("ok"), std::string::npos);
    PostKey(main, VK_F5);
    const std::string request = std::string("web GET /cgi-bin/switchService?") + kHanseZwei;
    ASSERT_TRUE(WaitFor([&] { return SimulatorLog().find(request) != std::string::npos; },
                        kSwitchWaitMs));
    // F7 arrives while the graph is rebuilt and started: it is dropped.
    PostKey(main, VK_F7);
    EXPECT_TRUE(WaitFor([&] { return CurrentService() == "Hanse Zwei"; }, kSwitchWaitMs));
    EXPECT_TRUE(WaitFor(
        [&] { return ReadStatusBarPart(bar, 0).value_or("").rfind(" Hanse Zwei @ ", 0) == 0; },
        kSwitchWaitMs))
        << ReadStatusBarPart(bar, 0).value_or("(none)");
    ::Sleep(8000);  // long enough for a second switch to have shown itself
    Simulator("/sim/fault?clear=1");
    EXPECT_EQ(CountOf(SimulatorLog(), "web GET /cgi-bin/switchService?"), switchesBefore + 1);
    EXPECT_EQ(CurrentService(), "Hanse Zwei");
    // The new renderer got the muted volume, and the status bar still says so.
    EXPECT_EQ(LastRendererVolume(), "-10000");
    EXPECT_GE(CountOf(StandinLog(), "audio-renderer volume -10000"), 2u);
    EXPECT_EQ(ReadStatusBarPart(bar, 1).value_or(""), kMutedText);

    // F6 has no channel.
    PostKey(main, VK_F6);
    auto box = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"Der Position 6 wurde bisher noch kein Kanal zugewiesen.");
    EXPECT_EQ(box->owner, main);
    EXPECT_TRUE(box->hasOk);
    PressButton(box->window, IDOK);
    ASSERT_TRUE(WaitUntilGone(box->window, 5000));

    // 'D': the deinterlacer off, its part and its setting at once.
    PostKey(main, 'D');
    EXPECT_EQ(WaitForStatusBarPart(bar, 2, "  i", 5000), "  i");
    EXPECT_TRUE(WaitFor([] { return StandinLog().find("deinterlacer command 2 0 0 0\n") !=
                                    std::string::npos; },
                        5000));
    EXPECT_EQ(RegistryText("DeInterlacer"), std::string("No\0\0", 4));

    // Escape on the full screen only leaves it; the second one closes the viewer.
    PostKey(main, VK_RETURN);
    ::Sleep(1000);
    PostKey(main, VK_ESCAPE);
    EXPECT_FALSE(viewer_->WaitForExit(2000).has_value()) << "Escape closed the full screen viewer";
    EXPECT_NE(::GetWindowLongA(main, GWL_STYLE) & WS_DLGFRAME, 0) << "still on the full screen";
    PostKey(main, VK_ESCAPE);
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
}

TEST_F(CommandsWineTest, PowerCommandsAskThenSendAndClose)
{
    HWND main = Start();
    ASSERT_NE(main, nullptr);
    PostCommand(main, 4013);
    auto box = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"Die Box wirklich abschalten?");
    EXPECT_TRUE(box->hasYesNo);
    PressButton(box->window, IDNO);
    ::Sleep(1500);
    EXPECT_EQ(SimulatorLog().find("command=shutdown"), std::string::npos);
    EXPECT_FALSE(viewer_->WaitForExit(0).has_value());

    PostCommand(main, 4013);
    box = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    PressButton(box->window, IDYES);
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    EXPECT_EQ(CountOf(SimulatorLog(), "web GET /cgi-bin/admin?command=shutdown"), 1u);

    // Standby asks nothing.
    ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::Wakeup).has_value());
    const size_t standbysBefore = CountOf(SimulatorLog(), "web GET /cgi-bin/admin?command=standby");
    main = Start();
    ASSERT_NE(main, nullptr);
    PostCommand(main, 4015);
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    EXPECT_EQ(CountOf(SimulatorLog(), "web GET /cgi-bin/admin?command=standby"),
              standbysBefore + 1);
}

TEST_F(CommandsWineTest, ContextMenuAndSettingsDialog)
{
    HWND main = Start();
    ASSERT_NE(main, nullptr);

    // The owner-drawn context menu at the cursor, over the picture.
    RECT r = WindowRectOf(main);
    ::SetCursorPos(r.left + 20, r.top + 20);
    ::PostMessageA(main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = VisibleMenuOf(viewer_->Id())) != nullptr; }, 10000));
    ::Sleep(700);
    EXPECT_TRUE(SaveScreenshot(nullptr, Screenshots() + "context-menu.bmp"));
    ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitFor([&] { return VisibleMenuOf(viewer_->Id()) == nullptr; }, 10000));

    // 'E': the dialog with the current connection data.
    PostKey(main, 'E');
    HWND dialog = WaitForSettingsDialog(viewer_->Id(), kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);
    const std::wstring port = std::to_wstring(receiver_->second);
    EXPECT_EQ(ControlText(dialog, 1006), port);
    EXPECT_EQ(ControlText(dialog, 1001), L"root");
    ::Sleep(500);
    EXPECT_TRUE(SaveScreenshot(dialog, Screenshots() + "settings-dialog.bmp"));

    // Port 70000: message 101 and the old port back. The text is set from a thread of its own,
    // because the dialog answers it only after the message box.
    HWND portBox = ::GetDlgItem(dialog, 1006);
    std::thread typing([portBox] { ::SendMessageW(portBox, WM_SETTEXT, 0, (LPARAM)L"70000"); });
    auto box = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"G\u00fcltige Werte liegen im Bereich von 1...65535!");
    EXPECT_EQ(box->owner, dialog);
    PressButton(box->window, IDOK);
    typing.join();
    EXPECT_EQ(ControlText(dialog, 1006), port);
    // An empty box passes silently.
    ::SendMessageW(portBox, WM_SETTEXT, 0, (LPARAM)L"");
    EXPECT_FALSE(WaitForMessageBox(viewer_->Id(), 500).has_value());

    // Cancel changes nothing, whatever was typed and ticked.
    const auto before = RegistryValues();
    ::SendMessageW(::GetDlgItem(dialog, 1001), WM_SETTEXT, 0, (LPARAM)L"somebody");
    ::SendMessageW(::GetDlgItem(dialog, 1003), BM_SETCHECK, BST_UNCHECKED, 0);
    PressButton(dialog, 1007);
    ASSERT_TRUE(WaitUntilGone(dialog, 10000));
    EXPECT_EQ(RegistryValues(), before);

    // A new address: playback restarts against the second receiver and the address is stored.
    auto second = SecondReceiver();
    if (!second) {
        CloseViewer(main);
        GTEST_SKIP() << "VISTREL_TEST_RECEIVER2 names no second simulator";
    }
    PostKey(main, 'E');
    dialog = WaitForSettingsDialog(viewer_->Id(), kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(std::sscanf(second->first.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4);
    ::SendMessageW(::GetDlgItem(dialog, 1000), IPM_SETADDRESS, 0, MAKEIPADDRESS(a, b, c, d));
    PressButton(dialog, 1005);
    EXPECT_TRUE(WaitUntilGone(dialog, kSwitchWaitMs));
    EXPECT_TRUE(WaitFor(
        [] { return SimulatorLog("viewer-wine-sim2.log").find("stream ") != std::string::npos; },
        kSwitchWaitMs))
        << SimulatorLog("viewer-wine-sim2.log");
    // The registry is written after the restart.
    std::string stored = second->first;
    stored.resize(16, '\0');
    EXPECT_TRUE(WaitFor([&] { return RegistryText("Address") == stored; }, kSwitchWaitMs))
        << RegistryText("Address");
    // The dialog ends right after those writes.
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kSwitchWaitMs));
    CloseViewer(main);
}

}  // namespace
}  // namespace satlyx::viewer::testing
