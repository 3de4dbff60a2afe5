/*
 * Turns the shared event into a timer on the receiver. Opening fills the controls from the event,
 * and picker changes refresh the duration. Confirming reads the controls afresh, builds a NewTimer
 * and passes it to AddTimer with a callback that hides the dialog when the upload begins.
 * Visibility thus doubles as the busy flag: while the dialog is hidden, queued confirm clicks are
 * dropped. The result then either leaves the editor in place or ends it after a message.
 */
#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <system_error>

#include "viewer/guide/timer_editor.h"
#include "viewer/guide/timer_type.h"
#include "viewer/guide/timer_update.h"
#include "viewer/guide/win/guide_controls_win.h"
#include "viewer/guide/win/guide_dialogs_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/dialog_controls_win.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/messages_win.h"

namespace satlyx::viewer {

namespace {

// The kinds' texts are numbered consecutively from here, so kind 2 takes text 802.
constexpr int kFirstKindText = 800;
// The position in this table is the index into WeekdayFlags, so the order matters: Monday is 0 and
// Sunday 6.
constexpr int kWeekdayBoxes[7] = {IDC_TIMER_MONDAY,   IDC_TIMER_TUESDAY,  IDC_TIMER_WEDNESDAY,
                                  IDC_TIMER_THURSDAY, IDC_TIMER_FRIDAY,   IDC_TIMER_SATURDAY,
                                  IDC_TIMER_SUNDAY};

// Seconds and weekday stay 0.
SYSTEMTIME PickerTimeOf(const CalendarTime& t)
{
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(t.year);
    s.wMonth = static_cast<WORD>(t.month);
    s.wDay = static_cast<WORD>(t.day);
    s.wHour = static_cast<WORD>(t.hour);
    s.wMinute = static_cast<WORD>(t.minute);
    return s;
}

CalendarTime PickerValue(HWND dialog, int id)
{
    // Zeroed first, so a picker that delivers no value gives zero fields rather than leftovers.
    SYSTEMTIME s{};
    ::SendDlgItemMessageA(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&s));
    return {s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wDayOfWeek};
}

void SetPicker(HWND dialog, int id, const CalendarTime& t)
{
    // A picker refuses dates before its range; an event without times starts from today.
    if (t.year < 1753) return;
    SYSTEMTIME s = PickerTimeOf(t);
    ::SendDlgItemMessageA(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&s));
}

TimerTimes ReadTimerTimes(HWND dialog)
{
    // The qualified name is needed: inside this unnamed namespace the plain name finds the
    // one-argument function being defined here and hides the outer one.
    TimerTimes times = satlyx::viewer::ReadTimerTimes(
        PickerValue(dialog, IDC_TIMER_BEGIN_DATE), PickerValue(dialog, IDC_TIMER_BEGIN_TIME),
        PickerValue(dialog, IDC_TIMER_END_DATE), PickerValue(dialog, IDC_TIMER_END_TIME),
        SystemLocalTime());
    // Reading also refreshes the minutes field, so the shown duration matches the values returned.
    SetControlText(dialog, IDC_TIMER_MINUTES, DurationMinutesText(times.duration));
    return times;
}

WeekdayFlags ReadWeekdays(HWND dialog)
{
    WeekdayFlags days{};
    for (size_t i = 0; i < days.size(); ++i) {
        days[i] = IsChecked(dialog, kWeekdayBoxes[i]);
    }
    return days;
}

// A ticked weekday makes the timer repeat, so the two date pickers are disabled while the time
// pickers stay usable. Clearing the last weekday enables the dates again.
void OnWeekdayClicked(HWND dialog)
{
    bool repeats = AnyWeekday(ReadWeekdays(dialog));
    ::EnableWindow(::GetDlgItem(dialog, IDC_TIMER_BEGIN_DATE), !repeats);
    ::EnableWindow(::GetDlgItem(dialog, IDC_TIMER_END_DATE), !repeats);
}

// Holds references only; OpenTimerEditor's modal call keeps both objects alive for the dialog.
struct TimerEditorState {
    const GuideContext& guide;
    const SelectedEvent& event;
};

UINT StyleOf(int message)
{
    return message == kMessageTimerAdded ? kStyleInformation : kStyleWarning;
}

void OnConfirm(HWND dialog, const TimerEditorState& state)
{
    const GuideContext& guide = state.guide;
    const SelectedEvent& event = state.event;
    // The pickers are read again: a value set without a change notification counts as well.
    TimerTimes times = ReadTimerTimes(dialog);
    // The index is the kind itself, because the entries were added in kind order; it is -1 when
    // nothing is selected.
    auto kind = static_cast<int>(::SendDlgItemMessageA(dialog, IDC_TIMER_KIND, CB_GETCURSEL, 0, 0));
    NewTimer timer{guide.streamInfo.Reference, event.name, event.eventId,
                   TimerType(kind, ReadWeekdays(dialog)), times.begin, times.duration};
    // This overload reports failure through the code instead of throwing out of a window
    // procedure; the path is then empty.
    std::error_code ignored;
    std::filesystem::path folder = std::filesystem::current_path(ignored);
    // A local adapter around the shared receiver and upload buffer, which lives no longer than
    // this confirmation.
    EngineTimerListReceiver receiver(guide.receiver, guide.uploadBuffer);
    // Hidden before the upload: nothing the user does to the editor can add the timer twice.
    TimerAddResult result =
        AddTimer(receiver, folder, timer, [dialog] { ::ShowWindow(dialog, SW_HIDE); });
    // The dialog is not ended in this case, so the entered values remain in its controls.
    if (result.keepEditorOpen) {
        ShowMessage(dialog, result.message, kMessageCaption, StyleOf(result.message));
        return;
    }
    ::ShowWindow(dialog, SW_HIDE);
    // The box is shown before EndDialog because the dialog is its owner.
    ShowMessage(dialog, result.message, kMessageCaption, StyleOf(result.message));
    ::EndDialog(dialog, 0);
}

INT_PTR CALLBACK TimerEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* state = DialogState<const TimerEditorState>(dialog, message, lParam);
    if (!state) return FALSE;
    const SelectedEvent& event = state->event;
    if (IsCloseRequest(message, wParam)) {
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG: {
            CenterOverOwner(dialog, state->guide.mainWindow);
            SizePictureButton(dialog, IDC_TIMER_CONFIRM, 80, 40);
            SizePictureButton(dialog, IDC_TIMER_CANCEL, 80, 40);
            ApplyButtonRegions(IDD_TIMER_EDITOR, dialog);
            SetControlText(dialog, IDC_TIMER_TITLE, event.name);
            SetControlText(dialog, IDC_TIMER_SERVICE_NAME, state->guide.streamInfo.Name);
            for (int id : {IDC_TIMER_BEGIN_TIME, IDC_TIMER_END_TIME}) {
                ::SendDlgItemMessageA(dialog, id, DTM_SETFORMATA, 0,
                                      reinterpret_cast<LPARAM>("HH:mm"));
            }
            // Date and time pickers both receive the whole moment, as each control stores a full
            // SYSTEMTIME and displays one part of it.
            SetPicker(dialog, IDC_TIMER_BEGIN_DATE, event.begin);
            SetPicker(dialog, IDC_TIMER_BEGIN_TIME, event.begin);
            SetPicker(dialog, IDC_TIMER_END_DATE, event.end);
            SetPicker(dialog, IDC_TIMER_END_TIME, event.end);
            // Called for its side effect, showing the initial duration.
            ReadTimerTimes(dialog);
            // Added in ascending order so that list positions match event.kindIndex, which is
            // selected next.
            for (int i = 0; i < kTimerKindCount; ++i) {
                std::string text = ResourceText(kFirstKindText + i);
                ::SendDlgItemMessageA(dialog, IDC_TIMER_KIND, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(text.c_str()));
            }
            ::SendDlgItemMessageA(dialog, IDC_TIMER_KIND, CB_SETCURSEL,
                                  static_cast<WPARAM>(event.kindIndex), 0);
            for (int id : kWeekdayBoxes) ::CheckDlgButton(dialog, id, BST_UNCHECKED);
            return TRUE;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // The sender is not checked: a change in any of the pickers affects the duration.
            if (header->code == DTN_DATETIMECHANGE) {
                ReadTimerTimes(dialog);
                return TRUE;
            }
            break;
        }
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            // The weekday boxes are handled first; their other notifications fall through and are
            // dropped by the BN_CLICKED check below.
            for (int box : kWeekdayBoxes) {
                if (id == box && HIWORD(wParam) == BN_CLICKED) {
                    OnWeekdayClicked(dialog);
                    return TRUE;
                }
            }
            // Only BN_CLICKED: a double click adds BN_DOUBLECLICKED, which would confirm again.
            if (HIWORD(wParam) != BN_CLICKED) break;
            if (id == IDC_TIMER_CONFIRM) {
                // Hidden once the upload begins: a click still queued then is not a new confirm.
                if (!::IsWindowVisible(dialog)) return TRUE;
                OnConfirm(dialog, *state);
                return TRUE;
            }
            // Posted, so closing happens after the click has been fully processed.
            if (id == IDC_TIMER_CANCEL) {
                ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                return TRUE;
            }
            if (id == IDCANCEL) {
                ::EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void OpenTimerEditor(HWND owner, const GuideContext& guide, const SelectedEvent& event)
{
    // Lives on this stack frame, which suffices because the call below returns only when the
    // editor has ended.
    TimerEditorState state{guide, event};
    ::DialogBoxParamA(guide.ResourceModule, MAKEINTRESOURCEA(IDD_TIMER_EDITOR), owner,
                      TimerEditorProc, reinterpret_cast<LPARAM>(&state));
}

}  // namespace satlyx::viewer
