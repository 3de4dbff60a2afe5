// vistrel.exe against the receiver simulator: the audio and sub-service menus, the transponder
// channels, the quick guide and the reminder.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "viewer/receiver/request_engine.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {

// Drives a running viewer from outside: commands, keys and timer ticks are posted to its windows,
// and results are read from the status bar, dialog controls, message boxes and the simulator's
// request log. Tests note the log's size before an action and then search only what was added, so
// the mark has to come before the post. StartViewerOn puts the receiver on a service first and
// returns once the start's requests are over. TearDown closes the viewer and wakes the receiver,
// so that a standby does not reach the next test.
constexpr DWORD kRequestWaitMs = 30000;

constexpr char kHanseEins[] = "6dca:00c00000:0437:0001:1:0";
// The switch request reorders these fields and drops leading zeros: 002c:00c00000:0441:0001 is
// asked for as 2c:441:1:c00000 in the zapTo path.
constexpr char kSportwelt[] = "002c:00c00000:0441:0001:1:0";
constexpr char kKinoPlus[] = "002f:00c00000:0441:0001:1:0";

// Transponder dialog.
constexpr int kNames = 1001;
constexpr int kKeys = 1002;
constexpr int kVideoPids = 1003;
constexpr int kAudioPids = 1004;
constexpr int kSwitch = 1005;
constexpr int kClose = 1007;
// Tests recognise the transponder dialog by this id together with the class Button.
constexpr int kAlternativeAudio = 1010;
constexpr int kPrevious = 1015;
// Quick guide.
constexpr int kNowStart = 1000;
// Ids repeat between the dialogs: 1001 is also kNames and kReminderMinutes. An id means something
// only together with the handle of its dialog.
constexpr int kNowTitle = 1001;
constexpr int kNowDuration = 1002;
constexpr int kNextTitle = 1004;
// Marks the quick guide when looked up with the class Static; the id alone would not do, since
// kSwitch and kReminderConfirm are 1005 too.
constexpr int kNextDuration = 1005;
// Reminder.
constexpr int kReminderIn = 1000;
constexpr int kReminderMinutes = 1001;
constexpr int kReminderTime = 1003;
constexpr int kReminderText = 1004;
constexpr int kReminderConfirm = 1005;

// Both requests lie in the WM_APP range (0x8000 to 0xBFFF), so they are private messages that only
// the viewer's own window procedure gives a meaning.
constexpr UINT kShowVideoMenu = 0x8003;
constexpr UINT kShowAudioMenu = 0x8004;
// Goes into WM_TIMER's wParam when the test posts the tick itself, so it has to equal the id the
// viewer gives its reminder timer.
constexpr UINT_PTR kReminderTimer = 2;

// The simulator's log since `from` holds the line within the time.
bool WaitForLog(size_t from, const std::string& line, DWORD timeoutMs = kRequestWaitMs)
{
    return WaitForSimulatorLog(from, line, timeoutMs);
}

std::string LogSince(size_t from)
{
    return SimulatorLogSince(from);
}

// A popup menu of the process, once it is shown.
HWND WaitForPopupMenu(DWORD processId, DWORD timeoutMs)
{
    // Carries the process id into the EnumWindows callback and the window back out. The lambda
    // captures nothing, because the API takes a plain function pointer; the address stays valid
    // since EnumWindows returns only after its last callback.
    struct Wanted {
        DWORD processId;
        HWND found = nullptr;
    } wanted{processId};
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        ::EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* w = reinterpret_cast<Wanted*>(parameter);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                wchar_t name[16] = {};
                ::GetClassNameW(window, name, 16);
                // "#32768" is the system's window class for popup menus. Other processes may have
                // one open as well, hence the owner check.
                if (owner == w->processId && ::IsWindowVisible(window) &&
                    std::wstring(name) == L"#32768") {
                    w->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&wanted));
        // Only the sleeps count towards the limit: 10000 ms gives 100 tries, plus whatever time
        // the enumerations take.
        if (wanted.found) return wanted.found;
        ::Sleep(100);
    }
    return nullptr;
}

// Pops up one of the selection menus the way the status bar asks for it and saves the screen.
void ScreenshotMenu(DWORD processId, HWND main, UINT request, const char* file)
{
    RECT r = WindowRectOf(main);
    ::SetCursorPos(r.left + 40, r.top + 40);
    ::PostMessageA(main, request, 0, 0);
    // The request is posted, not sent: a popup menu runs a modal loop in the viewer, and a sent
    // message could block this thread until the menu closed, with no chance to take the picture.
    HWND menu = WaitForPopupMenu(processId, 10000);
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next step.
    ASSERT_NE(menu, nullptr) << file;
    WaitUntilPainted(menu);
    EXPECT_TRUE(SaveScreenshot(nullptr, ScreenshotPath(file)));
    ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessageA(main, WM_CANCELMODE, 0, 0);
    // Escape goes to the menu, WM_CANCELMODE to the main window, which ends menu mode there as
    // well. Waiting keeps the caller's next command from arriving while the menu is still up.
    EXPECT_TRUE(WaitUntilGone(menu, 5000)) << file;
}

// Presses OK on the next message box and returns its text.
std::wstring AnswerMessageBox(DWORD processId)
{
    auto box = WaitForMessageBox(processId, kWindowWaitMs);
    // A text that no expectation contains, so a missing box shows up as a readable mismatch in the
    // caller.
    if (!box) return L"(no message box)";
    EXPECT_EQ(box->caption, L" Vistrel");
    PressButton(box->window, IDOK);
    // Without this wait a second call could find the same box again, for example where two
    // messages follow each other in standby.
    WaitUntilGone(box->window, 5000);
    return box->text;
}

// Takes the whole time when nothing appears. A box that does appear ends the wait early and is
// left open.
bool NoMessageBoxFor(DWORD processId, DWORD ms)
{
    return !WaitForMessageBox(processId, ms).has_value();
}

class SelectionWineTest : public ViewerWineFixture {
   protected:
    void SetUp() override
    {
        ViewerWineFixture::SetUp();
        // A skip leaves SetUp and the test body is not run, but TearDown still is; that is why it
        // asks HaveReceiver again.
        if (!HaveReceiver()) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
        ResetReceiver();
        // The dialogs stay open after a switch.
        SettingsForReceiver().Text("CloseAfterZap", "No", 4);
    }
    void TearDown() override
    {
        // A test that has closed the viewer itself sets main_ to null, so that no second close is
        // posted.
        if (viewer_ && main_) {
            ::PostMessageA(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
        }
        if (HaveReceiver()) engine_.SendReceiverRequest(RequestKind::Wakeup);
        ViewerWineFixture::TearDown();
    }

    // The viewer started with the receiver showing `serviceKey`, once its menus are built.
    void StartViewerOn(const char* serviceKey)
    {
        // Switched before the log mark is taken, so this request is not mistaken for one of the
        // viewer's.
        ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::SwitchService, serviceKey).has_value());
        size_t from = SimulatorLog().size();
        ASSERT_NE(StartViewer(), nullptr);
        statusBar_ = StatusBarOf(main_);
        // The audio menu is the start's last request; the sub-service menu waits for its opening.
        ASSERT_TRUE(WaitForLog(from, "web GET /cgi-bin/selectAudio"));
        ::Sleep(500);
        // getEIT is the sub-service menu's request. The half second before gives a stray one time
        // to reach the log.
        EXPECT_EQ(LogSince(from).find("/cgi-bin/getEIT"), std::string::npos) << LogSince(from);
    }

    HWND statusBar_ = nullptr;
};

TEST_F(SelectionWineTest, AudioMenuSelectsTheSecondTrack)
{
    StartViewerOn(kHanseEins);
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 8, " AudioPid: 0x0066", kRequestWaitMs),
              " AudioPid: 0x0066");
    ScreenshotMenu(Id(), main_, kShowAudioMenu, "audio-menu.bmp");

    size_t from = SimulatorLog().size();
    // Audio entries count up from 50001: here 50001 is PID 0x0066 and 50002 is 0x0067. The command
    // goes straight to the main window, without the menu open.
    PostCommand(main_, 50002);
    // The newline pins the end of the request; without it a longer value beginning with 0x0067
    // would match too.
    EXPECT_TRUE(WaitForLog(from, "web GET /cgi-bin/setAudio?audio=0x0067\n"));
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 8, " AudioPid: 0x0067", kRequestWaitMs),
              " AudioPid: 0x0067");

    // The entry now checked, and commands no entry has, send nothing.
    from = SimulatorLog().size();
    PostCommand(main_, 50002);
    PostCommand(main_, 50005);
    PostCommand(main_, 60020);
    ::Sleep(3000);
    EXPECT_EQ(LogSince(from).find("/cgi-bin/setAudio"), std::string::npos);
    // 60020 lies among the sub-service commands, so a wrong reaction to it would be a zapTo, not a
    // setAudio.
    EXPECT_EQ(LogSince(from).find("/cgi-bin/zapTo"), std::string::npos);
}

// Opening the video menu rebuilds that menu alone: the audio menu keeps the user's track.
TEST_F(SelectionWineTest, VideoMenuLeavesTheChosenAudioTrack)
{
    StartViewerOn(kHanseEins);
    size_t from = SimulatorLog().size();
    PostCommand(main_, 50002);
    ASSERT_TRUE(WaitForLog(from, "web GET /cgi-bin/setAudio?audio=0x0067\n"));
    ASSERT_EQ(WaitForStatusBarPart(statusBar_, 8, " AudioPid: 0x0067", kRequestWaitMs),
              " AudioPid: 0x0067");

    from = SimulatorLog().size();
    ScreenshotMenu(Id(), main_, kShowVideoMenu, "video-menu-after-audio.bmp");
    // Waiting for the video menu's own request first gives the next check its meaning: selectAudio
    // is absent although the menu was rebuilt.
    EXPECT_TRUE(WaitForLog(from, "web GET /cgi-bin/getEIT"));
    EXPECT_EQ(LogSince(from).find("/cgi-bin/selectAudio"), std::string::npos) << LogSince(from);

    // Track A is a choice again, not the checked entry.
    from = SimulatorLog().size();
    // A checked entry sends nothing, so a request for 0x0066 shows that the check mark had stayed
    // on the second track.
    PostCommand(main_, 50001);
    EXPECT_TRUE(WaitForLog(from, "web GET /cgi-bin/setAudio?audio=0x0066\n"));
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 8, " AudioPid: 0x0066", kRequestWaitMs),
              " AudioPid: 0x0066");
}

TEST_F(SelectionWineTest, DolbyDigitalEntrySendsNothing)
{
    StartViewerOn(kKinoPlus);
    size_t from = SimulatorLog().size();
    // Windows sends no command for a grayed entry that is clicked. Posting it goes past the menu,
    // so the viewer's own handling has to refuse it.
    PostCommand(main_, 50002);  // "Dolby Digital AC3", grayed
    ::Sleep(3000);
    EXPECT_EQ(LogSince(from).find("/cgi-bin/setAudio"), std::string::npos);
    EXPECT_TRUE(NoMessageBoxFor(Id(), 500));
}

TEST_F(SelectionWineTest, SubServiceEntrySwitchesTheReceiver)
{
    StartViewerOn(kSportwelt);
    // More than a picture: the sub-service entries are read only when this menu opens, so 60002
    // has nothing behind it before.
    ScreenshotMenu(Id(), main_, kShowVideoMenu, "video-menu.bmp");
    size_t from = SimulatorLog().size();
    PostCommand(main_, 60002);
    EXPECT_TRUE(WaitForLog(from, "web GET /cgi-bin/zapTo?path=1:0:7:2d:441:1:c00000:0:0:0:\n"));
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 7, " VideoPid: 0x0211", kRequestWaitMs),
              " VideoPid: 0x0211");
    // The main feed (checked at first) is now a choice again.
    from = SimulatorLog().size();
    PostCommand(main_, 60001);
    EXPECT_TRUE(WaitForLog(from, "web GET /cgi-bin/zapTo?path=1:0:7:2c:441:1:c00000:0:0:0:\n"));
    // The restart ends with the audio menu read again; only then is the viewer closed.
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 7, " VideoPid: 0x0201", kRequestWaitMs),
              " VideoPid: 0x0201");
    EXPECT_TRUE(WaitForLog(from, "web GET /cgi-bin/selectAudio"));
    ::Sleep(1000);
}

TEST_F(SelectionWineTest, TransponderChannelsSwitchWithoutARequest)
{
    StartViewerOn(kHanseEins);
    PostKey(main_, 'T');
    HWND dialog = WaitForDialogWithControl(Id(), kAlternativeAudio, L"Button", kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);
    // The order matters further down, where entries are chosen by index: 1 is Hanse Info, 2 is
    // Hanse Zwei.
    EXPECT_EQ(ComboTexts(dialog, kNames),
              (std::vector<std::wstring>{L"Hanse Eins", L"Hanse Info", L"Hanse Zwei"}));
    EXPECT_EQ(ComboSelectedText(dialog, kNames), L"Hanse Eins");
    EXPECT_EQ(ListBoxSelectedText(dialog, kKeys), L"6dca:00c00000:0437:0001:1:0");
    EXPECT_EQ(ListBoxSelectedText(dialog, kVideoPids), L"0065");
    EXPECT_EQ(ListBoxSelectedText(dialog, kAudioPids), L"0066");
    EXPECT_TRUE(SavePaintedScreenshot(dialog, "transponder-dialog.bmp"));

    // Hanse Eins is still selected and playing, so the switch is refused and the dialog stays
    // usable.
    PressButton(dialog, kSwitch);
    EXPECT_EQ(AnswerMessageBox(Id()),
              L"Die Funktion wird abgebrochen da dieser Kanal bereits aktiv ist.");
    SelectComboEntry(dialog, kNames, 1);
    // Hanse Info is listed with video PID 0000, which leads to the message about its PIDs instead
    // of a switch.
    EXPECT_EQ(ListBoxSelectedText(dialog, kVideoPids), L"0000");
    PressButton(dialog, kSwitch);
    // rfind with position 0 can match only at the start, so this compares the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(AnswerMessageBox(Id()).rfind(L"Die Audio-/Video-PIDs f\u00fcr diesen Kanal", 0), 0u);

    // Hanse Zwei: the status bar and the stream requests change, the receiver is not asked.
    SelectComboEntry(dialog, kNames, 2);
    EXPECT_EQ(ListBoxSelectedText(dialog, kKeys), L"6dcb:00c00000:0437:0001:1:0");
    size_t from = SimulatorLog().size();
    PressButton(dialog, kSwitch);
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 7, " VideoPid: 0x006E", kRequestWaitMs),
              " VideoPid: 0x006E");
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 8, " AudioPid: 0x0078", kRequestWaitMs),
              " AudioPid: 0x0078");
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 0, " Hanse Zwei @ ???x??? (?:?)", kRequestWaitMs),
              " Hanse Zwei @ ???x??? (?:?)");
    // Stream requests name the PID in lower-case hex without leading zeros: 0x006E appears as /6e,
    // 0x0078 as /78.
    EXPECT_TRUE(WaitForLog(from, " /6e"));
    EXPECT_TRUE(WaitForLog(from, " /78"));
    // The log is judged only once the dialog is visible, so that it covers the switch to its end.
    // Running out of time is not reported here.
    for (DWORD waited = 0; waited < kRequestWaitMs && !::IsWindowVisible(dialog); waited += 100)
        ::Sleep(100);
    EXPECT_EQ(LogSince(from).find("/cgi-bin/"), std::string::npos) << LogSince(from);
    // Both channels share 00c00000:0437:0001 in their keys, so other PIDs of the same transponder
    // are enough and the receiver stays where it was.
    EXPECT_EQ(CurrentService(), "Hanse Eins");

    // Back with the previous-channel button.
    from = SimulatorLog().size();
    PressButton(dialog, kPrevious);
    EXPECT_EQ(WaitForStatusBarPart(statusBar_, 7, " VideoPid: 0x0065", kRequestWaitMs),
              " VideoPid: 0x0065");
    EXPECT_TRUE(WaitForLog(from, " /65"));
    for (DWORD waited = 0; waited < kRequestWaitMs && !::IsWindowVisible(dialog); waited += 100)
        ::Sleep(100);
    PressButton(dialog, kClose);
    EXPECT_TRUE(WaitUntilGone(dialog, 10000));

    // While a transponder channel plays, 'Q' opens no quick guide.
    PostKey(main_, 'Q');
    ::Sleep(1500);
    EXPECT_EQ(WaitForDialogWithControl(Id(), kNextDuration, L"Static", 500), nullptr);

    // The receiver in standby: message 24, then 901, and no dialog.
    ASSERT_TRUE(engine_.SendReceiverRequest(RequestKind::Standby).has_value());
    PostKey(main_, 'T');
    EXPECT_EQ(AnswerMessageBox(Id()), L"Es sind keine Transponderkan\u00e4le verf\u00fcgbar!");
    EXPECT_EQ(AnswerMessageBox(Id()), L"Die Transponder- oder Kanalliste konnte nicht geladen werden!");
    EXPECT_EQ(WaitForDialogWithControl(Id(), kAlternativeAudio, L"Button", 1000), nullptr);
}

// Opens the transponder dialog and switches to Hanse Zwei; returns the dialog.
HWND SwitchToHanseZwei(DWORD processId)
{
    // Only waits for the dialog; the caller posts 'T' first. It returns right after the button
    // press, with the switch possibly still running, which the close test depends on.
    HWND dialog = WaitForDialogWithControl(processId, kAlternativeAudio, L"Button", kWindowWaitMs);
    if (!dialog) return nullptr;
    SelectComboEntry(dialog, kNames, 2);
    EXPECT_EQ(ListBoxSelectedText(dialog, kKeys), L"6dcb:00c00000:0437:0001:1:0");
    PressButton(dialog, kSwitch);
    return dialog;
}

// A close request while the switch stops and starts the graph waits for its end.
TEST_F(SelectionWineTest, CloseDuringATransponderSwitchWaitsForIt)
{
    StartViewerOn(kHanseEins);
    PostKey(main_, 'T');
    ASSERT_NE(SwitchToHanseZwei(Id()), nullptr);
    ::Sleep(200);
    ::PostMessageA(main_, WM_CLOSE, 0, 0);
    // The 200 ms before the close let the switch get under way. Exit code 0 within the limit rules
    // out both a hang and a crash.
    EXPECT_EQ(viewer_->WaitForExit(kExitWaitMs), 0u);
    main_ = nullptr;
}

// Restarts that do not switch the receiver keep streaming the transponder channel.
TEST_F(SelectionWineTest, AlternativeDecoderRestartKeepsTheTransponderChannel)
{
    StartViewerOn(kHanseEins);
    PostKey(main_, 'T');
    HWND dialog = SwitchToHanseZwei(Id());
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(WaitForStatusBarPart(statusBar_, 7, " VideoPid: 0x006E", kRequestWaitMs),
              " VideoPid: 0x006E");
    for (DWORD waited = 0; waited < kRequestWaitMs && !::IsWindowVisible(dialog); waited += 100)
        ::Sleep(100);
    PressButton(dialog, kClose);
    ASSERT_TRUE(WaitUntilGone(dialog, 10000));

    // Marked after the switch to Hanse Zwei, so the two PIDs found below were requested by the
    // restart that 'A' brings.
    size_t from = SimulatorLog().size();
    PostKey(main_, 'A');
    EXPECT_TRUE(WaitForLog(from, " /6e"));
    EXPECT_TRUE(WaitForLog(from, " /78"));
    EXPECT_EQ(ReadStatusBarPart(statusBar_, 0).value_or(""), " Hanse Zwei @ ???x??? (?:?)");
}

// The titles of the first two events of the simulator's EIT page.
std::pair<std::wstring, std::wstring> NowAndNextTitles(ReceiverRequestEngine& engine)
{
    auto reply = engine.SendReceiverRequest(RequestKind::CurrentEit);
    // No reply gives an empty text and so two empty titles; the caller has to check for that.
    std::string text = reply ? std::string(reply->Text()) : "";
    std::wstring titles[2];
    size_t at = 0;
    for (auto& title : titles) {
        size_t open = text.find("<event_name>", at);
        // If no opening tag is left, open is npos and this search finds nothing either, so one
        // test covers both tags.
        size_t close = text.find("</event_name>", open);
        if (close == std::string::npos) break;
        // 12 is the length of "<event_name>". With "<event_name>News</event_name>", open is 0 and
        // close 16, which leaves 4 characters from position 12: "News". Each char is widened on
        // its own, which is exact for ASCII titles only.
        std::string narrow = text.substr(open + 12, close - open - 12);
        title.assign(narrow.begin(), narrow.end());
        at = close;
    }
    return {titles[0], titles[1]};
}

TEST_F(SelectionWineTest, QuickGuideShowsNowAndNextAndClosesItself)
{
    StartViewerOn(kHanseEins);
    auto [now, next] = NowAndNextTitles(engine_);
    ASSERT_FALSE(now.empty());
    PostKey(main_, 'Q');
    HWND guide = WaitForDialogWithControl(Id(), kNextDuration, L"Static", kWindowWaitMs);
    ASSERT_NE(guide, nullptr);
    DWORD opened = ::GetTickCount();
    EXPECT_EQ(ControlText(guide, kNowTitle), now);
    EXPECT_EQ(ControlText(guide, kNextTitle), next);
    std::wstring start = ControlText(guide, kNowStart);
    EXPECT_TRUE(start.size() == 5 && start[2] == L':' && iswdigit(start[0])) << start;
    // The text has to end in " min", four characters long: in "45 min" it is found at 2, which is
    // 6 - 4.
    EXPECT_EQ(ControlText(guide, kNowDuration).find(L" min"), ControlText(guide, kNowDuration).size() - 4);
    EXPECT_TRUE(SaveScreenshot(guide, ScreenshotPath("quick-guide.bmp")));
    EXPECT_TRUE(WaitUntilGone(guide, 15000));
    // The clock started when the dialog was found, somewhat after it opened, so the bound lies
    // below the five seconds.
    EXPECT_GE(::GetTickCount() - opened, 3500u);

    // Escape closes it before the five seconds are over.
    PostKey(main_, 'Q');
    guide = WaitForDialogWithControl(Id(), kNextDuration, L"Static", kWindowWaitMs);
    ASSERT_NE(guide, nullptr);
    opened = ::GetTickCount();
    PostKey(guide, VK_ESCAPE);
    EXPECT_TRUE(WaitUntilGone(guide, 3000));
    EXPECT_LT(::GetTickCount() - opened, 3000u);

    // No EIT reply within the second the viewer waits: message 1100.
    ASSERT_NE(Simulator("/sim/fault?delay=2500&only=/cgi-bin/getEIT").find("\r\n\r\nok"),
              std::string::npos);
    PostKey(main_, 'Q');
    // The simulator holds the reply back for 2500 ms, well past the second the viewer waits.
    EXPECT_EQ(AnswerMessageBox(Id()), L"EPG-Quickinfos sind nicht verf\u00fcgbar!");
    Simulator("/sim/fault?clear");
}

TEST_F(SelectionWineTest, ReminderInOneMinuteFiresWithTheUsersText)
{
    StartViewerOn(kHanseEins);
    PostKey(main_, 'W');
    HWND dialog = WaitForDialogWithControl(Id(), kReminderTime, L"SysDateTimePick32", kWindowWaitMs);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(::IsDlgButtonChecked(dialog, kReminderIn), BST_CHECKED);
    EXPECT_EQ(ControlText(dialog, kReminderMinutes), L"5");
    EXPECT_EQ(ControlText(dialog, kReminderText), L">>> ? <<<");
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, kReminderTime)));

    // Windows copies the WM_SETTEXT string into the other process, so a pointer into this one
    // works.
    auto setText = [&](int id, const wchar_t* text) {
        ::SendMessageW(::GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    };
    setText(kReminderMinutes, L"0");
    PressButton(dialog, kReminderConfirm);
    // The refusal leaves the dialog open; the next entries go into the same window.
    EXPECT_EQ(AnswerMessageBox(Id()), L"Eine Differenz von 0 Minuten ist nicht zul\u00e4ssig!");

    setText(kReminderMinutes, L"1");
    // The percent signs are a probe: used as a format string, this text would have %s replaced and
    // %% shortened to one sign.
    setText(kReminderText, L"Film %s beginnt %d%%");
    EXPECT_TRUE(SavePaintedScreenshot(dialog, "reminder-dialog.bmp"));
    PressButton(dialog, kReminderConfirm);
    EXPECT_EQ(AnswerMessageBox(Id()), L"Die Benachrichtigung erfolgt in 1 Minuten.");
    EXPECT_TRUE(WaitUntilGone(dialog, 5000));

    // The timer firing (posted here rather than waited for): the text as typed.
    ::PostMessageA(main_, WM_TIMER, kReminderTimer, 0);
    // AnswerMessageBox would return the text alone; here the owner is checked as well.
    auto box = WaitForMessageBox(Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"Film %s beginnt %d%%");
    EXPECT_EQ(box->owner, main_);
    PressButton(box->window, IDOK);
    WaitUntilGone(box->window, 5000);
    // Fired once: a second tick shows nothing.
    ::PostMessageA(main_, WM_TIMER, kReminderTimer, 0);
    EXPECT_TRUE(NoMessageBoxFor(Id(), 1500));
}

}  // namespace
}  // namespace satlyx::viewer::testing
