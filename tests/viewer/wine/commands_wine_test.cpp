// vistrel.exe's commands against the receiver simulator with the stand-in outside filters: a
// favourite key with its restart, mute kept over the rebuild and a second key dropped during a slow
// restart; an unassigned favourite; the deinterlacer key; Escape on the full screen; the power
// commands; the settings dialog (port check, cancel, a new address) and the context menu.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <thread>

#include "viewer/receiver/request_engine.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {

constexpr char kHanseEins[] = "6dca:00c00000:0437:0001:1:0";
constexpr char kHanseZwei[] = "6dcb:00c00000:0437:0001:1:0";
constexpr char kMutedText[] = "  Vol:      X";
constexpr int kSettingsConfirmId = 1005;
constexpr int kReminderTimeId = 1003;
constexpr int kReminderConfirmId = 1005;
constexpr WPARAM kReminderTimer = 2;
constexpr int kAboutTextId = 1000;
constexpr int kVolumeSliderId = 1001;
constexpr UINT kGraphEventMessage = 0x8001;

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

class CommandsWineTest : public ViewerWineFixture {
   protected:
    void SetUp() override
    {
        ViewerWineFixture::SetUp();
        if (!HaveReceiver()) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
        // A known start: the receiver on and showing Hanse Eins, no faults.
        ResetReceiver(kHanseEins);
        // An earlier run's settings with favourites 5 and 7.
        SettingsForReceiver()
            .Text("FavoriteData5", kHanseZwei, 64)
            .Text("FavoriteName5", "Hanse Zwei", 64)
            .Text("FavoriteData7", kHanseEins, 64)
            .Text("FavoriteName7", "Hanse Eins", 64);
    }
};

TEST_F(CommandsWineTest, FavouriteKeysDeinterlacerAndEscape)
{
    HWND main = StartViewer();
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
    // F7 arrives while the graph is started again: it is dropped.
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
    // The switch put the muted volume on the renderer again, and the status bar still says so.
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
    EXPECT_TRUE(WaitFor([&] { return (::GetWindowLongA(main, GWL_STYLE) & WS_DLGFRAME) == 0; },
                        5000))
        << "not on the full screen";
    PostKey(main, VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return (::GetWindowLongA(main, GWL_STYLE) & WS_DLGFRAME) != 0; },
                        5000))
        << "still on the full screen";
    EXPECT_FALSE(viewer_->WaitForExit(1000).has_value()) << "Escape closed the full screen viewer";
    PostKey(main, VK_ESCAPE);
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
}

TEST_F(CommandsWineTest, PowerCommandsAskThenSendAndClose)
{
    HWND main = StartViewer();
    ASSERT_NE(main, nullptr);
    PostCommand(main, 4013);
    auto box = WaitForMessageBox(viewer_->Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"Die Box wirklich abschalten?");
    EXPECT_TRUE(box->hasYesNo);
    PressButton(box->window, IDNO);
    ASSERT_TRUE(WaitUntilGone(box->window, kWindowWaitMs));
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
    main = StartViewer();
    ASSERT_NE(main, nullptr);
    PostCommand(main, 4015);
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    EXPECT_EQ(CountOf(SimulatorLog(), "web GET /cgi-bin/admin?command=standby"),
              standbysBefore + 1);
}

TEST_F(CommandsWineTest, ContextMenuAndSettingsDialog)
{
    HWND main = StartViewer();
    ASSERT_NE(main, nullptr);

    // The owner-drawn context menu at the cursor, over the picture.
    RECT r = WindowRectOf(main);
    ::SetCursorPos(r.left + 20, r.top + 20);
    ::PostMessageA(main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = VisibleMenuOf(viewer_->Id())) != nullptr; }, 10000));
    WaitUntilPainted(menu);
    EXPECT_TRUE(SaveScreenshot(nullptr, ScreenshotPath("context-menu.bmp")));
    ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitFor([&] { return VisibleMenuOf(viewer_->Id()) == nullptr; }, 10000));

    // 'E': the dialog with the current connection data.
    PostKey(main, 'E');
    HWND dialog = WaitForSettingsDialog(viewer_->Id(), kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);
    const std::wstring port = std::to_wstring(receiver_->second);
    EXPECT_EQ(ControlText(dialog, 1006), port);
    EXPECT_EQ(ControlText(dialog, 1001), L"root");
    EXPECT_TRUE(SavePaintedScreenshot(dialog, "settings-dialog.bmp"));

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
    auto second = SecondSimulatedReceiver();
    if (!second) {
        CloseViewer();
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
        [] { return SecondSimulatorLog().find("stream ") != std::string::npos; }, kSwitchWaitMs))
        << SecondSimulatorLog();
    // The registry is written after the restart.
    std::string stored = second->first;
    stored.resize(16, '\0');
    EXPECT_TRUE(WaitFor([&] { return RegistryText("Address") == stored; }, kSwitchWaitMs))
        << RegistryText("Address");
    // The dialog ends right after those writes.
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kSwitchWaitMs));
    CloseViewer();
}

// The close stops the graph, and the capture filter pumps messages meanwhile (slowed down here):
// a favourite key and a graph event queued behind the close arrive inside it and start nothing.
TEST_F(CommandsWineTest, TheCloseStartsNothingThatArrivesDuringIt)
{
    HWND main = StartViewer();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitFor([] { return LastRendererVolume() == "0"; }, kWindowWaitMs));
    const size_t switchesBefore = CountOf(SimulatorLog(), "web GET /cgi-bin/switchService?");
    ASSERT_NE(Simulator("/sim/fault?delay=1500&only=/control/").find("ok"), std::string::npos);
    ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostKey(main, VK_F5);
    ::PostMessageA(main, kGraphEventMessage, 0, 0);
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    main_ = nullptr;
    EXPECT_EQ(CountOf(SimulatorLog(), "web GET /cgi-bin/switchService?"), switchesBefore);
}

// A restart slowed down where the capture filter pumps messages: the about key, a click on the
// volume part of the status bar and the reminder's tick arrive inside it. None opens a modal
// window there; the reminder shows once the restart is over.
TEST_F(CommandsWineTest, ModalWindowsWaitForTheRestartsEnd)
{
    HWND main = StartViewer();
    ASSERT_NE(main, nullptr);
    HWND bar = StatusBarOf(main);
    ASSERT_NE(bar, nullptr);

    // A pending reminder (five minutes, the text as it is); its tick is posted below.
    PostKey(main, 'W');
    HWND reminder =
        WaitForDialogWithControl(Id(), kReminderTimeId, L"SysDateTimePick32", kWindowWaitMs);
    ASSERT_NE(reminder, nullptr);
    PressButton(reminder, kReminderConfirmId);
    auto confirmation = WaitForMessageBox(Id(), kWindowWaitMs);
    ASSERT_TRUE(confirmation.has_value());
    PressButton(confirmation->window, IDOK);
    ASSERT_TRUE(WaitUntilGone(confirmation->window, kWindowWaitMs));
    ASSERT_TRUE(WaitUntilGone(reminder, kWindowWaitMs));

    const std::string request = std::string("web GET /cgi-bin/switchService?") + kHanseZwei;
    ASSERT_NE(Simulator("/sim/fault?delay=1500&only=/control/").find("ok"), std::string::npos);
    PostKey(main, VK_F5);
    ASSERT_TRUE(WaitFor([&] { return SimulatorLog().find(request) != std::string::npos; },
                        kSwitchWaitMs));
    PostKey(main, 'I');
    auto volumePart = StatusBarPartRect(bar, 1);
    ASSERT_TRUE(volumePart.has_value());
    const RECT barRect = ChildRectOf(bar);
    ::PostMessageA(main, WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 1),
                   MAKELPARAM(barRect.left + (volumePart->left + volumePart->right) / 2,
                              (barRect.top + barRect.bottom) / 2));
    ::PostMessageA(main, WM_TIMER, kReminderTimer, 0);

    auto modalOpen = [&] {
        return WaitForMessageBox(Id(), 0).has_value() ||
               WaitForDialogWithControl(Id(), kAboutTextId, L"Edit", 0) != nullptr ||
               WaitForDialogWithControl(Id(), kVolumeSliderId, L"msctls_trackbar32", 0) != nullptr;
    };
    bool modalDuringRestart = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            modalDuringRestart = modalDuringRestart || modalOpen();
            return ReadStatusBarPart(bar, 0).value_or("").rfind(" Hanse Zwei @ ", 0) == 0;
        },
        kSwitchWaitMs))
        << "the restart did not end";
    EXPECT_FALSE(modalDuringRestart) << "a modal window opened inside the restart";
    Simulator("/sim/fault?clear=1");

    auto fired = WaitForMessageBox(Id(), kWindowWaitMs);
    ASSERT_TRUE(fired.has_value()) << "the reminder was lost";
    EXPECT_EQ(fired->text, L">>> ? <<<");
    EXPECT_TRUE(SavePaintedScreenshot(nullptr, "reminder-after-restart.bmp"));
    PressButton(fired->window, IDOK);
    ASSERT_TRUE(WaitUntilGone(fired->window, kWindowWaitMs));
    // The about key and the click were dropped, not kept for later.
    EXPECT_EQ(WaitForDialogWithControl(Id(), kAboutTextId, L"Edit", 1000), nullptr);
    EXPECT_EQ(WaitForDialogWithControl(Id(), kVolumeSliderId, L"msctls_trackbar32", 0), nullptr);
    CloseViewer();
}

// The wake-up gets no answer: message 7, then the settings dialog. Confirmed unchanged once the
// receiver answers again, playback starts.
TEST_F(CommandsWineTest, SettingsConfirmedAtStartupStartPlayback)
{
    ASSERT_NE(Simulator("/sim/fault?close=1&only=/cgi-bin/admin").find("ok"), std::string::npos);
    ViewerProcess& viewer = LaunchViewer();
    auto box = WaitForMessageBox(viewer.Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text.rfind(L"Die Verbindung zur Box konnte nicht hergestellt werden", 0), 0u);
    Simulator("/sim/fault?clear=1");
    const size_t streamsBefore = StreamRequests(SimulatorLog());
    PressButton(box->window, IDOK);
    HWND dialog = WaitForSettingsDialog(viewer.Id(), kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, kSettingsConfirmId);
    ASSERT_NE(main_ = WaitForMainWindow(viewer.Id(), kWindowWaitMs), nullptr);
    EXPECT_TRUE(WaitFor([&] { return StreamRequests(SimulatorLog()) > streamsBefore; }, kSwitchWaitMs))
        << "playback did not start";
    EXPECT_TRUE(WaitFor(
        [&] {
            return ReadStatusBarPart(StatusBarOf(main_), 0).value_or("").rfind(" Hanse Eins @ ",
                                                                               0) == 0;
        },
        kSwitchWaitMs));
    CloseViewer();
}

// The full screen covers the screen from its corner: closing there keeps the windowed position.
TEST_F(CommandsWineTest, ClosingOnTheFullScreenKeepsTheWindowedPosition)
{
    HWND main = StartViewer();
    ASSERT_NE(main, nullptr);
    ::SetWindowPos(main, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitFor([&] { return WindowRectOf(main).left == 100; }, 5000));
    PostKey(main, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return (::GetWindowLongA(main, GWL_STYLE) & WS_DLGFRAME) == 0; },
                        5000))
        << "not on the full screen";
    CloseViewer();
    EXPECT_EQ(RegistryText("WindowPosition"), std::string("\x50\x00\x64\x00", 4));
}

// A double click on a picture button reaches its dialog as BN_CLICKED, then BN_DOUBLECLICKED:
// only the first acts (no second confirm, favourite or close).
TEST_F(CommandsWineTest, PictureButtonsActOnTheClickOnly)
{
    HWND main = StartViewer();
    ASSERT_NE(main, nullptr);
    struct Case {
        const char* what;
        WPARAM key;
        int controlId;  // finds the dialog
        const wchar_t* controlClass;
        int button;
    };
    const Case cases[] = {
        {"settings: confirm", 'E', 1006, L"Edit", kSettingsConfirmId},
        {"reminder: confirm", 'W', kReminderTimeId, L"SysDateTimePick32", kReminderConfirmId},
        {"channels: favourite 1", 'K', 1019, L"Button", 1019},
        {"transponder channels: close", 'T', 1001, L"ComboBox", 1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PostKey(main, c.key);
        HWND dialog = WaitForDialogWithControl(Id(), c.controlId, c.controlClass, kWindowWaitMs);
        ASSERT_NE(dialog, nullptr);
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_DOUBLECLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, c.button)));
        auto box = WaitForMessageBox(Id(), 1500);
        EXPECT_FALSE(box.has_value()) << "the double click acted";
        if (box) {
            PressButton(box->window, IDOK);
            WaitUntilGone(box->window, kWindowWaitMs);
        }
        EXPECT_TRUE(::IsWindowVisible(dialog)) << "the double click closed the dialog";
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntilGone(dialog, kWindowWaitMs));
    }
    CloseViewer();
}

}  // namespace
}  // namespace satlyx::viewer::testing
