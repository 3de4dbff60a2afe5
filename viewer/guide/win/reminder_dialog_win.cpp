// The reminder dialog (dialog 12) and the firing of its timer.

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "viewer/guide/reminder.h"
#include "viewer/guide/win/reminder_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/dialog_controls_win.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/messages_win.h"

namespace satlyx::viewer {

namespace {

// Limits typing to four digits, so 9999 is the largest number that can be entered by hand.
constexpr int kMinutesDigits = 4;

// One reminder for the whole run. It outlives the dialog, so reopening shows the stored values and
// the timer handler still finds it after the dialog has gone.
Reminder& TheReminder()
{
    static Reminder reminder;
    return reminder;
}

// Keeps exactly one of the two inputs usable: the clock time when atTime is true, the minutes
// otherwise.
void EnableModeInputs(HWND dialog, bool atTime)
{
    ::EnableWindow(::GetDlgItem(dialog, IDC_REMINDER_MINUTES), atTime ? FALSE : TRUE);
    ::EnableWindow(::GetDlgItem(dialog, IDC_REMINDER_TIME), atTime ? TRUE : FALSE);
}

void OpenReminderDialog(HWND dialog, const GuideContext& guide)
{
    const Reminder& reminder = TheReminder();
    CenterOverOwner(dialog, guide.mainWindow);
    ApplyButtonRegions(IDD_REMINDER, dialog);
    bool atTime = reminder.mode == ReminderMode::At;
    ::CheckDlgButton(dialog, atTime ? IDC_REMINDER_AT : IDC_REMINDER_IN, BST_CHECKED);
    EnableModeInputs(dialog, atTime);
    ::SendDlgItemMessageA(dialog, IDC_REMINDER_MINUTES, EM_LIMITTEXT, kMinutesDigits, 0);
    ::SetDlgItemInt(dialog, IDC_REMINDER_MINUTES, reminder.minutes, FALSE);
    ::SendDlgItemMessageA(dialog, IDC_REMINDER_TIME, DTM_SETFORMATA, 0,
                          reinterpret_cast<LPARAM>("HH:mm"));
    // Without a stored time the picker keeps the value it was created with.
    if (reminder.time) {
        // The picker takes a complete date and time, so today's date fills the fields the reminder
        // does not store; hour and minute are then replaced.
        SYSTEMTIME time;
        ::GetLocalTime(&time);
        time.wHour = static_cast<WORD>(reminder.time->hour);
        time.wMinute = static_cast<WORD>(reminder.time->minute);
        time.wSecond = 0;
        time.wMilliseconds = 0;
        ::SendDlgItemMessageA(dialog, IDC_REMINDER_TIME, DTM_SETSYSTEMTIME, GDT_VALID,
                              reinterpret_cast<LPARAM>(&time));
    }
    ::SendDlgItemMessageA(dialog, IDC_REMINDER_TEXT, EM_LIMITTEXT, kReminderMessageRoom, 0);
    ::SetDlgItemTextA(dialog, IDC_REMINDER_TEXT, reminder.message.c_str());
}

std::string MessageText(HWND dialog)
{
    // One more than the edit control's limit, for the terminator.
    char text[kReminderMessageRoom + 1] = {};
    int length = ::GetDlgItemTextA(dialog, IDC_REMINDER_TEXT, text, sizeof text);
    // The returned length excludes the terminator and is 0 for an empty field as well as for a
    // failed read; both give an empty string.
    return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

ClockTime ChosenTime(HWND dialog)
{
    SYSTEMTIME time{};
    // A picker without a valid value yields a default ClockTime instead of the zeroed structure's
    // fields.
    if (::SendDlgItemMessageA(dialog, IDC_REMINDER_TIME, DTM_GETSYSTEMTIME, 0,
                              reinterpret_cast<LPARAM>(&time)) != GDT_VALID) {
        return {};
    }
    return {time.wHour, time.wMinute};
}

// Starts the timer on the main window rather than on the dialog, so it goes on running after the
// dialog ends; setting it again under the same id replaces the earlier one. It starts before the
// confirmation box opens, so time spent reading the box does not delay the reminder.
void ConfirmReminderDialog(HWND dialog, const GuideContext& guide)
{
    BOOL read = FALSE;
    // An empty or non-numeric field leaves the flag FALSE, and 0 minutes are passed on.
    UINT minutes = ::GetDlgItemInt(dialog, IDC_REMINDER_MINUTES, &read, FALSE);
    ReminderMode mode = IsChecked(dialog, IDC_REMINDER_IN) ? ReminderMode::In : ReminderMode::At;
    ReminderConfirm result = ConfirmReminder(TheReminder(), mode, read ? minutes : 0,
                                             ChosenTime(dialog), MessageText(dialog),
                                             SystemLocalTime());
    // A refused input leaves the dialog open for correction, with a warning when the result names
    // a message.
    if (!result.started) {
        if (result.messageId != 0)
            ShowMessage(dialog, result.messageId, kMessageCaption, kStyleWarning);
        return;
    }
    ::SetTimer(guide.mainWindow, IDT_REMINDER, result.timerMs, nullptr);
    ::ShowWindow(dialog, SW_HIDE);
    // This message takes one argument and the others that can arrive here take two, so the
    // matching call has to be chosen.
    if (result.messageId == kMessageReminderInMinutes) {
        ShowMessageWithArg(dialog, result.messageId, kMessageCaption, kStyleInformation,
                           result.firstArgument);
    } else {
        ShowMessageWithArgs(dialog, result.messageId, kMessageCaption, kStyleInformation,
                            result.firstArgument, result.secondArgument);
    }
    ::EndDialog(dialog, 0);
}

void CancelReminderDialog(HWND dialog, const GuideContext& guide)
{
    // When there was something to cancel, the main window's timer is stopped too and the user is
    // told; otherwise the dialog just closes.
    if (CancelReminder(TheReminder())) {
        ::KillTimer(guide.mainWindow, IDT_REMINDER);
        ::ShowWindow(dialog, SW_HIDE);
        ShowMessage(dialog, kMessageReminderCancelled, kMessageCaption, kStyleInformation);
    }
    ::EndDialog(dialog, 0);
}

INT_PTR CALLBACK ReminderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* guide = DialogState<const GuideContext>(dialog, message, lParam);
    if (!guide) return FALSE;
    switch (message) {
        case WM_INITDIALOG:
            OpenReminderDialog(dialog, *guide);
            return TRUE;
        case WM_COMMAND:
            // Only BN_CLICKED: a double click adds BN_DOUBLECLICKED, which would act again.
            if (HIWORD(wParam) != BN_CLICKED) return TRUE;
            // IDCANCEL from the Escape key has a zero high word, equal to BN_CLICKED, and
            // therefore reaches this switch. Edit notifications such as EN_CHANGE do not.
            switch (LOWORD(wParam)) {
                case IDC_REMINDER_IN: EnableModeInputs(dialog, false); break;
                case IDC_REMINDER_AT: EnableModeInputs(dialog, true); break;
                case IDC_REMINDER_CONFIRM: ConfirmReminderDialog(dialog, *guide); break;
                case IDC_REMINDER_CANCEL:
                case IDCANCEL: CancelReminderDialog(dialog, *guide); break;
                default: break;
            }
            return TRUE;
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void ShowReminderDialog(HWND owner, const GuideContext& guide)
{
    ::DialogBoxParamA(guide.ResourceModule, MAKEINTRESOURCEA(IDD_REMINDER), owner,
                      ReminderDialogProc, reinterpret_cast<LPARAM>(&guide));
}

// The timer is stopped first because Windows timers repeat: the message box runs its own message
// loop, and further ticks would arrive while it is open.
void OnReminderTimer(HWND mainWindow)
{
    ::KillTimer(mainWindow, IDT_REMINDER);
    Reminder& reminder = TheReminder();
    // A tick left over from a cancelled or already shown reminder shows nothing.
    if (!reminder.pending) return;
    // Taken into a local before the box opens, so the displayed text does not depend on later
    // changes to the reminder.
    std::string text = FireReminder(reminder);
    // The user's text is shown as it stands, never used as a format.
    ::MessageBoxA(mainWindow, text.c_str(), kMessageCaption, MB_ICONINFORMATION);
}

}  // namespace satlyx::viewer
