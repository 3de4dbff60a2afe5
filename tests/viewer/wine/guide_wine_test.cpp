// The programme guide and the timer editor of vistrel.exe against the receiver simulator: the
// overview lists the simulator's schedule, the details show the event, and a timer added through
// the editor reaches the receiver's timer file exactly, or not at all.

#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "common/text/ansi_text.h"
#include "viewer/guide/epg_overview.h"
#include "viewer/guide/event_details.h"
#include "viewer/guide/timer_file.h"
#include "viewer/guide/timer_type.h"
#include "viewer/guide/timer_update.h"
#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/stream_info.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {

// Upper limit for a single wait, not a fixed delay: the waits return as soon as their window is
// there.
constexpr DWORD kWaitMs = 60000;
constexpr int kListId = 1000;

// Converts from the system's ANSI code page, so that texts parsed from receiver replies can be
// compared with the UTF-16 text read from the dialogs.
std::wstring Wide(const std::string& ansi)
{
    // With -1 as the input length the result counts the terminating null: "abc" in a single-byte
    // code page gives 4, and the resize below cuts the string back to 3.
    int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), length);
    // A failed conversion reports 0; the check keeps 0 - 1 from turning into a huge size, so the
    // result is then an empty string.
    wide.resize(static_cast<size_t>(length > 0 ? length - 1 : 0));
    return wide;
}

// Has no SetUp of its own, so a test on this fixture has to check HaveReceiver() itself before it
// talks to the simulator.
class GuideWineTest : public ViewerWineFixture {
   protected:
    // Asks the simulator anew on each call, so a text kept from before an action can be compared
    // with a later call.
    std::string TimerFile() { return SimulatorBody(std::string(kTimerFilePath)); }
    std::string State() { return SimulatorBody("/sim/state"); }
    bool SetFault(const std::string& assignment)
    {
        // The whole body has to match, including the newline; an error text or an empty reply
        // counts as a fault that was not set.
        return SimulatorBody("/sim/fault?" + assignment) == "ok\n";
    }
    static bool LocalTimerFileLeft()
    {
        // INVALID_FILE_ATTRIBUTES is what a missing file gives, so true means that timer.epl is
        // still in the work folder after the editor has finished with it.
        return ::GetFileAttributesA((WorkFolder() + "timer.epl").c_str()) !=
               INVALID_FILE_ATTRIBUTES;
    }
};

// Opens the details of a row and then the timer editor; returns the editor.
HWND OpenEditorFromRow(DWORD processId, HWND overview, int row, HWND* details = nullptr)
{
    // EXPECT rather than ASSERT in this helper: the ASSERT macros return without a value and do
    // not compile in a function that returns an HWND.
    EXPECT_TRUE(DoubleClickListViewRow(::GetDlgItem(overview, kListId), row));
    HWND dialog = WaitForDialogWithControl(processId, 1013, L"Button", kWaitMs);
    EXPECT_NE(dialog, nullptr);
    // On this path *details keeps whatever the caller had put there.
    if (!dialog) return nullptr;
    if (details) *details = dialog;
    PressButton(dialog, 1017);
    return WaitForDialogWithControl(processId, 10050, L"Button", kWaitMs);
}

// A double click on a picture button as the button reports it: BN_CLICKED, then
// BN_DOUBLECLICKED.
void DoubleClickButton(HWND dialog, int buttonId)
{
    // WM_COMMAND from a control carries the control's handle in lParam and the notification code
    // in the high word of wParam; the posted messages copy that form.
    LPARAM button = reinterpret_cast<LPARAM>(::GetDlgItem(dialog, buttonId));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), button);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_DOUBLECLICKED), button);
}

// The visible timer editors of the process (they hold weekday box 10050).
int CountTimerEditors(DWORD processId)
{
    // The callback has to be a lambda without captures to convert to a plain function pointer, so
    // the process id and the counter travel through the LPARAM.
    struct Count {
        DWORD processId;
        int editors = 0;
    } count{processId};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* c = reinterpret_cast<Count*>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // EnumWindows passes the top-level windows of all processes, hence the owner check;
            // GetDlgItem returns null for a window without such a child, which rules out the other
            // dialogs.
            if (owner == c->processId && ::IsWindowVisible(window) && ::GetDlgItem(window, 10050))
                ++c->editors;
            // TRUE continues the enumeration. Stopping at the first match would hide a second
            // editor, which is just what the count is there to find.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.editors;
}

// Confirms the editor and answers the message box; returns its text and whether its owner is
// the editor.
std::wstring ConfirmAndReadMessage(DWORD processId, HWND editor, bool* ownedByEditor,
                                   bool doubleClick = false)
{
    if (doubleClick) {
        DoubleClickButton(editor, 1005);
    } else {
        PressButton(editor, 1005);
    }
    auto box = WaitForMessageBox(processId, kWaitMs);
    // A text that no expected message equals, so the caller's comparison fails and shows the
    // reason. *ownedByEditor is left as it was.
    if (!box) return L"<no message>";
    if (ownedByEditor) *ownedByEditor = box->owner == editor;
    PressButton(box->window, IDOK);
    // Waits for the box to go, so that the caller's next WaitForMessageBox does not find this one
    // again.
    WaitUntilGone(box->window, 5000);
    return box->text;
}

// One long run whose steps build on each other: the timer stored by the first confirm is what the
// second attempt collides with, and it is part of the file that the refused upload must leave
// unchanged.
TEST_F(GuideWineTest, GuideDetailsAndTimersAgainstTheSimulator)
{
    if (!HaveReceiver()) GTEST_SKIP() << "VISTREL_TEST_RECEIVER names no simulator";
    // The simulator keeps a fault until it is cleared, and a run that stopped at a failed ASSERT
    // never reached the clearing further down.
    ASSERT_TRUE(SetFault("clear"));

    // What the receiver itself lists for its current service.
    auto guideReply = engine_.SendReceiverRequest(RequestKind::CurrentEpg, "");
    ASSERT_TRUE(guideReply);
    // The expected rows come from the project's own parser, so the comparison below shows that the
    // dialog agrees with ParseEpgOverview, not that the parser reads the reply correctly.
    EpgOverview schedule = ParseEpgOverview(guideReply->Text());
    ASSERT_GE(schedule.entries.size(), 3u);
    StreamInfo service = ParseStreamInfo(
        engine_.SendReceiverRequest(RequestKind::StreamInfoPage)->Text());

    // Has to come before the launch, so that the viewer already finds the simulator's address when
    // it starts.
    SettingsForReceiver();
    ViewerProcess& viewer = LaunchViewer();
    HWND main = main_ = WaitForMainWindow(viewer.Id(), kWaitMs);
    if (!main) {
        // A short wait is enough: the wait for the main window has already run out, so a startup
        // message would be on the screen by now.
        auto box = WaitForMessageBox(viewer.Id(), 100);
        FAIL() << "no main window; message: "
               << (box ? std::string(box->text.begin(), box->text.end()) : "none");
    }

    // 'P' lists exactly the schedule.
    ::PostMessageA(main, WM_KEYDOWN, 'P', 0);
    HWND overview = WaitForDialogWithControl(viewer.Id(), kListId, L"SysListView32", kWaitMs);
    ASSERT_NE(overview, nullptr);
    HWND list = ::GetDlgItem(overview, kListId);
    // ASSERT, because the loop below reads every row by its index and needs both sides to be
    // equally long.
    ASSERT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0),
              static_cast<LRESULT>(schedule.entries.size()));
    for (size_t row = 0; row < schedule.entries.size(); ++row) {
        const auto& entry = schedule.entries[row];
        // Rows are compared by position, so the order of the schedule is checked along with its
        // content.
        int r = static_cast<int>(row);
        EXPECT_EQ(ListViewText(list, r, 0), entry.eventId) << row;
        EXPECT_EQ(ListViewText(list, r, 1), entry.date) << row;
        EXPECT_EQ(ListViewText(list, r, 2), entry.start) << row;
        EXPECT_EQ(ListViewText(list, r, 3), entry.title) << row;
    }
    // At least the fixed width; more where the header needs it and the list has the room.
    EXPECT_GE(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 3, 0),
              TitleColumnWidthFor(schedule.entries.size()));
    EXPECT_GE(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 45);
    // Column 0 holds the event id: its width of 0 hides it from the user, while its text can still
    // be read, as the loop above does.
    EXPECT_EQ(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 0);
    EXPECT_EQ(ControlText(overview, 1001), Wide(service.Name));
    EXPECT_NE(ControlText(overview, 1002).find(L" - "), std::wstring::npos);
    EXPECT_TRUE(SavePaintedScreenshot(overview, "guide-overview.bmp"));

    // Double click: the details of that event.
    const int row = 1;
    const std::string id = schedule.entries[row].eventId;
    auto detailsText = FetchEventDetails(engine_, id, "");
    ASSERT_TRUE(detailsText);
    // Filled by ShowEventDetails; its name, begin and end later give the expected duration and the
    // expected timer entry.
    SelectedEvent expected;
    EventDetailsTexts shown = ShowEventDetails(*detailsText, SystemLocalTime(), expected);
    ASSERT_TRUE(DoubleClickListViewRow(list, row));
    HWND details = WaitForDialogWithControl(viewer.Id(), 1013, L"Button", kWaitMs);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(ControlText(details, 1000), Wide(shown.title));
    // The title is also checked against the schedule, a source independent of ShowEventDetails,
    // which shows that the double click opened the right row.
    EXPECT_EQ(ControlText(details, 1000), Wide(schedule.entries[row].title));
    EXPECT_EQ(ControlText(details, 1003), Wide(shown.date));
    EXPECT_EQ(ControlText(details, 1004), Wide(shown.times));
    EXPECT_EQ(ControlText(details, 1005), Wide(shown.duration));
    EXPECT_EQ(ControlText(details, 1001), Wide(shown.shortText));
    EXPECT_EQ(ControlText(details, 1006), Wide(service.Name));
    // The overview is only hidden while the details are open, so its handle stays valid and is
    // used again for the later rows.
    EXPECT_FALSE(::IsWindowVisible(overview));
    EXPECT_TRUE(SavePaintedScreenshot(details, "guide-details.bmp"));

    // "Add timer" double-clicked: one editor, with a weekday disabling the date pickers.
    DoubleClickButton(details, 1017);
    HWND editor = WaitForDialogWithControl(viewer.Id(), 10050, L"Button", kWaitMs);
    ASSERT_NE(editor, nullptr);
    ::Sleep(1000);
    // The pause above gives the second notification time to open another editor; counting at once
    // could miss it.
    EXPECT_EQ(CountTimerEditors(viewer.Id()), 1);
    // Both ends are converted from local time before the subtraction. The result is in seconds: a
    // 45 minute event gives 2700, and the editor's box must then show 2700 / 60 = 45.
    const int64_t duration = static_cast<int64_t>(
        (SystemLocalTime().FromLocal(expected.end).value_or(0) -
         SystemLocalTime().FromLocal(expected.begin).value_or(0)));
    EXPECT_EQ(ControlText(editor, 1008), std::to_wstring(duration / 60));
    EXPECT_EQ(ControlText(editor, 1011), Wide(shown.title));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(editor, 1012)));
    ::SendMessageA(::GetDlgItem(editor, 1000), BM_CLICK, 0, 0);
    // BM_CLICK was sent, not posted, so the editor has handled the click by now and no wait is
    // needed.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(editor, 1012)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(editor, 1015)));
    EXPECT_TRUE(SavePaintedScreenshot(editor, "timer-editor.bmp"));
    ::SendMessageA(::GetDlgItem(editor, 1000), BM_CLICK, 0, 0);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(editor, 1012)));
    ::SendMessageA(::GetDlgItem(editor, 1000), BM_CLICK, 0, 0);  // Monday stays checked

    // Confirm with a double click: 807 once, and the receiver's file gains exactly the six lines.
    const std::string before = TimerFile();
    // The entry the editor is expected to write: the first weekday flag is the Monday box ticked
    // above, the other values come from the event and the current service.
    NewTimer timer{service.Reference,
                   expected.name,
                   id,
                   TimerType(0, {true, false, false, false, false, false, false}),
                   SystemLocalTime().FromLocal(expected.begin).value_or(0),
                   duration};
    bool owned = false;
    EXPECT_EQ(ConfirmAndReadMessage(viewer.Id(), editor, &owned, true),
              L"Der Timer wurde erfolgreich hinzugef\u00fcgt.");
    EXPECT_TRUE(owned);
    auto second = WaitForMessageBox(viewer.Id(), 2000);
    EXPECT_FALSE(second.has_value())
        << "second message after a double click: "
        << (second ? std::string(second->text.begin(), second->text.end()) : "");
    // An unexpected box is closed as well, so that it does not block the steps that follow.
    if (second) PressButton(second->window, IDOK);
    // Comparing the whole file shows that the earlier entries are untouched and the new one is at
    // the end. An entry that cannot be formatted becomes a marker text, which fails the
    // comparison.
    EXPECT_EQ(TimerFile(), before + FormatTimerEntry(timer).value_or("<not writable>"));
    EXPECT_NE(State().find("\"timer_reloads\":1"), std::string::npos) << State();
    EXPECT_FALSE(LocalTimerFileLeft());
    ASSERT_TRUE(WaitUntilGone(details, kWaitMs));

    // The same timer again overlaps; the editor stays open.
    ASSERT_TRUE(::IsWindowVisible(overview) || WaitForDialogWithControl(viewer.Id(), kListId,
                                                             L"SysListView32", kWaitMs));
    editor = OpenEditorFromRow(viewer.Id(), overview, row);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(ConfirmAndReadMessage(viewer.Id(), editor, &owned),
              L"Dieser Timer \u00fcberschneidet sich mit einem bereits existierenden Eintrag!");
    EXPECT_TRUE(owned);
    EXPECT_TRUE(::IsWindowVisible(editor));
    EXPECT_FALSE(LocalTimerFileLeft());
    // The refused timer left the editor open, so it has to be closed here before another row can
    // be opened.
    PressButton(editor, 1007);
    ASSERT_TRUE(WaitUntilGone(editor, kWaitMs));

    // A receiver that refuses the upload: 808, its file unchanged.
    ASSERT_TRUE(SetFault("put-fail=500"));
    // Read again here, because the file now includes the timer added above.
    const std::string unchanged = TimerFile();
    ASSERT_TRUE(WaitForDialogWithControl(viewer.Id(), kListId, L"SysListView32", kWaitMs));
    editor = OpenEditorFromRow(viewer.Id(), overview, row + 2);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(ConfirmAndReadMessage(viewer.Id(), editor, &owned),
              L"Der Timer konnte nicht hinzugef\u00fcgt werden!");
    EXPECT_TRUE(owned);
    EXPECT_EQ(TimerFile(), unchanged);
    EXPECT_FALSE(LocalTimerFileLeft());
    ASSERT_TRUE(SetFault("clear"));

    ASSERT_TRUE(WaitForDialogWithControl(viewer.Id(), kListId, L"SysListView32", kWaitMs));
    PressButton(overview, 1007);
    ASSERT_TRUE(WaitUntilGone(overview, kWaitMs));
    CloseViewer();
}

}  // namespace
}  // namespace satlyx::viewer::testing
