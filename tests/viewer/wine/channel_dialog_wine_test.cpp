// The channel dialog of vistrel.exe against the receiver simulator: its lists, a switch and the
// previous channel, a favourite, the cache copies and wrong credentials.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "viewer/receiver/request_engine.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {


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

void DeleteCacheCopies()
{
    for (const char* name : {"services", "userbouquets.tv.epl", "userbouquet.favoriten.tv",
                             "userbouquet.regional.tv"})
        ::DeleteFileA((WorkFolder() + name).c_str());
}

bool CacheExists(const char* name)
{
    return ::GetFileAttributesA((WorkFolder() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ChannelDialogWineTest : public ViewerWineFixture {
   protected:
    void SetUp() override
    {
        ViewerWineFixture::SetUp();
        if (!HaveReceiver()) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
        // A known start: the receiver on and showing Hanse Eins, no faults.
        ResetReceiver("6dca:00c00000:0437:0001:1:0");
        DeleteCacheCopies();
        // The dialog stays open after a switch.
        SettingsForReceiver().Text("CloseAfterZap", "No", 4);
    }
    void TearDown() override
    {
        ViewerWineFixture::TearDown();
        DeleteCacheCopies();
    }

    // Waits until the simulator shows the service, or the time is up.
    bool WaitForService(const std::string& name)
    {
        return WaitFor([&] { return CurrentService() == name; }, kSwitchWaitMs, 200);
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
};

TEST_F(ChannelDialogWineTest, ListsSwitchPreviousFavouriteAndTheCache)
{
    HWND main = StartViewer();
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
    EXPECT_TRUE(SavePaintedScreenshot(dialog, "channel-dialog.bmp"));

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
    EXPECT_EQ(RegistryText("FavoriteData5"), "6dca:00c00000:0437:0001:1:0" + std::string(37, '\0'));
    EXPECT_EQ(RegistryText("FavoriteName5"), "Hanse Eins" + std::string(54, '\0'));

    // Closing stores the two check boxes.
    PressButton(dialog, kClose);
    for (int i = 0; i < 100 && ::IsWindow(dialog); ++i) ::Sleep(100);
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_EQ(RegistryText("UserBouquets"), std::string("No\0\0", 4));
    EXPECT_EQ(RegistryText("CloseAfterZap"), std::string("No\0\0", 4));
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
    CloseViewer();
}

TEST_F(ChannelDialogWineTest, WrongCredentialsShowMessage11AndCacheNothing)
{
    HWND main = StartViewer();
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
    ASSERT_TRUE(WaitUntilGone(box->window, kWindowWaitMs));
    EXPECT_EQ(WaitForDialogWithControl(viewer_->Id(), kSwitch, 1000), nullptr);
    EXPECT_FALSE(CacheExists("services"));
    EXPECT_FALSE(CacheExists("userbouquets.tv.epl"));
    Simulator("/sim/fault?clear");
    CloseViewer();
}

}  // namespace
}  // namespace satlyx::viewer::testing
