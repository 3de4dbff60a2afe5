// The channel dialog of vistrel.exe against the receiver simulator: its lists, a switch and the
// previous channel, a favourite, the cache copies and wrong credentials.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/net/socket.h"
#include "viewer/receiver/request_engine.h"
#include "viewer_driver_win.h"

namespace satlyx::viewer::testing {
namespace {

constexpr char kKeyPath[] = "Software\\Corvanex\\Vistrel";
constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kSwitchWaitMs = 30000;

// Control ids of the channel dialog.
constexpr int kProviders = 1000;
constexpr int kChannelsOfProvider = 1001;
constexpr int kAllChannels = 1002;
constexpr int kServiceKeys = 1003;
constexpr int kCloseAfterZap = 1004;
constexpr int kSwitch = 1005;
constexpr int kBouquets = 1006;
constexpr int kClose = 1007;
constexpr int kBouquetOrder = 1008;
constexpr int kBouquetChannels = 1009;
constexpr int kUserBouquets = 1011;
constexpr int kPrevious = 1015;
constexpr int kFavourite5 = 1027;

std::optional<std::pair<std::string, int>> SimulatedReceiver()
{
    const char* place = std::getenv("VISTREL_TEST_RECEIVER");
    if (!place) return std::nullopt;
    std::string text(place);
    size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(text.substr(0, colon), std::atoi(text.c_str() + colon + 1));
}

void WriteText(HKEY key, const char* name, const std::string& text, DWORD size)
{
    std::string bytes = text;
    bytes.resize(size, '\0');
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()), size);
}

// Settings of an earlier run: the simulator as receiver, no quick guide, the dialog stays open
// after a switch.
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
    WriteText(key, "CloseAfterZap", "No", 4);
    ::RegCloseKey(key);
}

std::string ReadText(const char* name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char buffer[256] = {};
    DWORD size = sizeof buffer - 1;
    ::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    return std::string(buffer, size);
}

std::string CacheFolder()
{
    return DriverFolder() + "vistrel-work\\";
}

void DeleteCacheCopies()
{
    for (const char* name : {"services", "userbouquets.tv.epl", "userbouquet.favoriten.tv",
                             "userbouquet.regional.tv"})
        ::DeleteFileA((CacheFolder() + name).c_str());
}

bool CacheExists(const char* name)
{
    return ::GetFileAttributesA((CacheFolder() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The simulator's request log, written by the test script next to the driver's folder.
std::string SimulatorLog()
{
    std::ifstream in(DriverFolder() + "..\\viewer-wine-sim.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ChannelDialogWineTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { ASSERT_TRUE(net::StartSocketLibrary()); }
    static void TearDownTestSuite() { net::StopSocketLibrary(); }

    void SetUp() override
    {
        auto receiver = SimulatedReceiver();
        if (!receiver) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
        SetText(access_.Address, receiver->first);
        access_.WebPort = receiver->second;
        // A known start: the receiver on and showing Hanse Eins, no faults.
        Simulator("/sim/fault?clear");
        ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::Wakeup).has_value());
        ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::SwitchService,
                                                "6dca:00c00000:0437:0001:1:0")
                        .has_value());
        DeleteCacheCopies();
        WriteSettings(receiver->first, receiver->second);
    }
    void TearDown() override
    {
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kKeyPath);
        DeleteCacheCopies();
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
    // Waits until the simulator shows the service, or the time is up.
    bool WaitForService(const std::string& name)
    {
        for (DWORD waited = 0; waited < kSwitchWaitMs; waited += 200) {
            if (CurrentService() == name) return true;
            ::Sleep(200);
        }
        return false;
    }
    HWND OpenDialog(HWND main)
    {
        PostKey(main, 'K');
        return WaitForDialogWithControl(viewer_->Id(), kSwitch, kWindowWaitMs);
    }
    // Waits until the dialog is shown again after a switch.
    void WaitUntilShownAgain(HWND dialog)
    {
        ::Sleep(500);
        for (DWORD waited = 0; waited < kSwitchWaitMs && !::IsWindowVisible(dialog); waited += 100)
            ::Sleep(100);
    }
    void CloseViewer(HWND main)
    {
        ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    }

    ViewerSettings access_ = DefaultViewerSettings();
    UploadBuffer upload_;
    ReceiverRequestEngine engine_{access_, upload_};
    std::unique_ptr<ViewerProcess> viewer_;
};

TEST_F(ChannelDialogWineTest, ListsSwitchPreviousFavouriteAndTheCache)
{
    viewer_ = std::make_unique<ViewerProcess>("");
    HWND main = WaitForMainWindow(viewer_->Id(), kWindowWaitMs);
    ASSERT_NE(main, nullptr);
    HWND dialog = OpenDialog(main);
    ASSERT_NE(dialog, nullptr);

    // The simulator's TV channels, sorted, the current one selected, umlauts intact.
    EXPECT_EQ(ComboTexts(dialog, kAllChannels),
              (std::vector<std::wstring>{L"Alpenblick TV", L"Hanse Eins", L"Hanse Info",
                                         L"Hanse Zwei", L"Heimatkanal S\u00fcd", L"Kino Plus",
                                         L"Sportwelt"}));
    EXPECT_EQ(ComboSelectedText(dialog, kAllChannels), L"Hanse Eins");
    EXPECT_EQ(ComboSelectedText(dialog, kProviders), L"Hanse Rundfunk");
    EXPECT_EQ(ComboTexts(dialog, kChannelsOfProvider),
              (std::vector<std::wstring>{L"Hanse Eins", L"Hanse Info", L"Hanse Zwei"}));
    EXPECT_EQ(ListBoxSelectedText(dialog, kServiceKeys), L"6dca:00c00000:0437:0001:1:0");
    EXPECT_FALSE(::IsDlgButtonChecked(dialog, kCloseAfterZap));

    // Bouquet mode (the default setting): a bouquet's channels in bouquet order.
    EXPECT_EQ(::IsDlgButtonChecked(dialog, kUserBouquets), BST_CHECKED);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, kBouquetOrder)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, kAllChannels)));
    EXPECT_EQ(ComboTexts(dialog, kBouquets), (std::vector<std::wstring>{L"Favoriten", L"Regional"}));
    EXPECT_EQ(ComboSelectedText(dialog, kBouquetChannels), L"Hanse Eins");
    SelectComboEntry(dialog, kBouquets, 1);
    EXPECT_EQ(ComboTexts(dialog, kBouquetOrder),
              (std::vector<std::wstring>{L"Hanse Info", L"Heimatkanal S\u00fcd", L"Hanse Zwei"}));
    SelectComboEntry(dialog, kBouquets, 0);
    EXPECT_EQ(ComboTexts(dialog, kBouquetOrder),
              (std::vector<std::wstring>{L"Hanse Eins", L"Alpenblick TV", L"Sportwelt",
                                         L"Kino Plus"}));
    std::string shots = DriverFolder() + "..\\viewer-screenshots\\";
    ::CreateDirectoryA(shots.c_str(), nullptr);
    ::Sleep(500);
    EXPECT_TRUE(SaveScreenshot(dialog, shots + "channel-dialog.bmp"));

    // Whole-list mode: switch to Hanse Zwei, then back with the previous-channel button.
    ::SendMessageW(::GetDlgItem(dialog, kUserBouquets), BM_CLICK, 0, 0);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, kAllChannels)));
    SelectComboEntry(dialog, kAllChannels, 3);
    EXPECT_EQ(ListBoxSelectedText(dialog, kServiceKeys), L"6dcb:00c00000:0437:0001:1:0");
    PressButton(dialog, kSwitch);
    EXPECT_TRUE(WaitForService("Hanse Zwei"));
    WaitUntilShownAgain(dialog);
    EXPECT_NE(SimulatorLog().find("web GET /cgi-bin/switchService?6dcb:00c00000:0437:0001:1:0"),
              std::string::npos);

    PressButton(dialog, kPrevious);
    EXPECT_TRUE(WaitForService("Hanse Eins"));
    WaitUntilShownAgain(dialog);
    EXPECT_EQ(ComboSelectedText(dialog, kAllChannels), L"Hanse Eins");
    EXPECT_NE(SimulatorLog().find("web GET /cgi-bin/switchService?6dca:00c00000:0437:0001:1:0"),
              std::string::npos);

    // Switching to the channel already shown is refused with message 203.
    PressButton(dialog, kSwitch);
    auto active = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->text, L"Die Funktion wird abgebrochen da dieser Kanal bereits aktiv ist.");
    PressButton(active->window, IDOK);
    // Until it is gone, the next wait for a message box would find this one again.
    ASSERT_TRUE(WaitUntilGone(active->window, kWindowWaitMs));

    // Favourite 5: registry values and message 22.
    PressButton(dialog, kFavourite5);
    auto assigned = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(assigned.has_value());
    EXPECT_EQ(assigned->text, L"Dieser Kanal kann nun \u00fcber die Taste F5 aktiviert werden.");
    EXPECT_EQ(assigned->owner, dialog);
    PressButton(assigned->window, IDOK);
    ASSERT_TRUE(WaitUntilGone(assigned->window, kWindowWaitMs));
    EXPECT_EQ(ReadText("FavoriteData5"), "6dca:00c00000:0437:0001:1:0" + std::string(37, '\0'));
    EXPECT_EQ(ReadText("FavoriteName5"), "Hanse Eins" + std::string(54, '\0'));

    // Closing stores the two check boxes.
    PressButton(dialog, kClose);
    for (int i = 0; i < 100 && ::IsWindow(dialog); ++i) ::Sleep(100);
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_EQ(ReadText("UserBouquets"), std::string("No\0\0", 4));
    EXPECT_EQ(ReadText("CloseAfterZap"), std::string("No\0\0", 4));
    EXPECT_TRUE(CacheExists("services"));
    EXPECT_TRUE(CacheExists("userbouquet.regional.tv"));

    // A second opening reads the cache copies and downloads nothing.
    size_t downloads = CountOf(SimulatorLog(), "web GET /config/mirado/");
    dialog = OpenDialog(main);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(::IsDlgButtonChecked(dialog, kUserBouquets), BST_UNCHECKED);
    EXPECT_EQ(ComboTexts(dialog, kAllChannels).size(), 7u);
    EXPECT_EQ(CountOf(SimulatorLog(), "web GET /config/mirado/"), downloads);
    PressButton(dialog, kClose);
    for (int i = 0; i < 100 && ::IsWindow(dialog); ++i) ::Sleep(100);
    CloseViewer(main);
}

TEST_F(ChannelDialogWineTest, WrongCredentialsShowMessage11AndCacheNothing)
{
    viewer_ = std::make_unique<ViewerProcess>("");
    HWND main = WaitForMainWindow(viewer_->Id(), kWindowWaitMs);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(Simulator("/sim/fault?reject-auth=1&only=/config/mirado/").find("\r\n\r\nok"),
              std::string::npos);
    PostKey(main, 'K');
    auto box = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text,
              L"Die Zugangsdaten sind fehlerhaft. Bitte Benutzer und Passwort \u00fcberp\u00fcfen!");
    EXPECT_EQ(box->owner, main);
    PressButton(box->window, IDOK);
    ::Sleep(1000);
    EXPECT_EQ(WaitForDialogWithControl(viewer_->Id(), kSwitch, 500), nullptr);
    EXPECT_FALSE(CacheExists("services"));
    EXPECT_FALSE(CacheExists("userbouquets.tv.epl"));
    Simulator("/sim/fault?clear");
    CloseViewer(main);
}

}  // namespace
}  // namespace satlyx::viewer::testing
