/*
 * Lists the programme entries of the watched service in a modal dialog with a running clock, and
 * opens the details of a double-clicked row. WM_INITDIALOG sets up the columns, fills the list
 * with one receiver request and starts the clock timer after that has succeeded; otherwise the
 * dialog ends at once. Column 0 has no width and carries the event id, which is read back from the
 * row when it is opened. That id goes into the SelectedEvent shared with the details dialog and
 * the timer editor. The GuideContext travels by address in the dialog parameter, so it must
 * outlive the modal call.
 */
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "viewer/guide/epg_overview.h"
#include "viewer/guide/guide_clock.h"
#include "viewer/guide/win/guide_controls_win.h"
#include "viewer/guide/win/guide_dialogs_win.h"
#include "viewer/playback/win/playback_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/messages_win.h"

namespace satlyx::viewer {

namespace {

constexpr UINT_PTR kClockTimer = 1;
constexpr UINT kClockIntervalMs = 1000;
constexpr int kDateColumnWidth = 45;
constexpr int kStartColumnWidth = 45;

void InsertColumn(HWND list, int index, const std::string& header, int width, int format)
{
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = format;
    column.cx = width;
    // The structure's text pointer is non-const because it also serves queries; an insert reads
    // the text and the control keeps its own copy.
    column.pszText = const_cast<char*>(header.c_str());
    ::SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&column));
}

// The header's text and the space the header control keeps around it.
int HeaderWidth(HWND list, const std::string& header)
{
    constexpr int kHeaderPadding = 14;
    auto width = ::SendMessageA(list, LVM_GETSTRINGWIDTHA, 0,
                                reinterpret_cast<LPARAM>(header.c_str()));
    return static_cast<int>(width) + kHeaderPadding;
}

// The fixed widths, or the header's where the list's font needs more ("Datum", not "Dat...").
void SetUpColumns(HWND list)
{
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    const std::string date = ResourceText(401);
    const std::string start = ResourceText(402);
    // Zero width hides the ids while keeping them readable as subitem 0. Windows always
    // left-aligns the leftmost column, so the centred ones start at 1.
    InsertColumn(list, 0, "EventID", 0, LVCFMT_LEFT);
    // A header measuring 38 pixels needs 38 + 14 = 52 and widens the column past 45; one measuring
    // 25 needs 39, so 45 stays.
    InsertColumn(list, 1, date, std::max(kDateColumnWidth, HeaderWidth(list, date)), LVCFMT_CENTER);
    InsertColumn(list, 2, start, std::max(kStartColumnWidth, HeaderWidth(list, start)),
                 LVCFMT_CENTER);
    // A starting width; FillEpgList sets the final one once it knows the number of entries.
    InsertColumn(list, 3, ResourceText(403), kTitleColumnWidth, LVCFMT_LEFT);
}

// The title column's width for the entry count, or wider, up to the room the list has beside the
// other columns and its scroll bar, when its header needs it.
int TitleColumnWidth(HWND list, size_t entryCount)
{
    const int fixed = TitleColumnWidthFor(entryCount);
    RECT client{};
    ::GetClientRect(list, &client);
    // The scroll bar is deducted whether or not it shows. With a client width of 400, a 17 pixel
    // bar and two columns of 45, 293 pixels are left. Column 0 needs no deduction because its
    // width is zero.
    int room = client.right - ::GetSystemMetrics(SM_CXVSCROLL);
    for (int column = 1; column <= 2; ++column) {
        room -= static_cast<int>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0));
    }
    const int wanted = HeaderWidth(list, ResourceText(403));
    // With a fixed width of 250, a header needing 300 and room for 293, the result is 293. When
    // the room is below the fixed width, the fixed width wins.
    return std::max(fixed, std::min(wanted, room));
}

// The row must already exist: this message changes the text of an item but does not create one.
// The row travels in the message parameter, so the structure needs just the subitem.
void SetCell(HWND list, int row, int column, const std::string& text)
{
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    ::SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
}

// Fills the list from the receiver; false (after message 400 when the receiver has no guide)
// when there is nothing to show.
bool FillEpgList(HWND dialog, const GuideContext& guide)
{
    // A transponder channel played with its own PIDs is not the receiver's current service.
    std::string query = EpgQueryFor(static_cast<int>(CurrentTransponderPids().video),
                                    static_cast<int>(CurrentTransponderPids().audio),
                                    guide.streamInfo.Reference);
    auto reply = guide.receiver.SendReceiverRequest(RequestKind::CurrentEpg, query);
    // No reply at all ends quietly; the message box is reserved for a receiver that answers
    // without having a guide.
    if (!reply) return false;
    EpgOverview overview = ParseEpgOverview(reply->Text());
    if (overview.notReady) {
        ShowMessage(dialog, 400, kMessageCaption, kStyleInformation);
        return false;
    }
    // The old rows are cleared after the reply has proved usable, so a failed reload leaves the
    // previous list on screen.
    HWND list = ::GetDlgItem(dialog, IDC_EPG_LIST);
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    // The item is inserted with its id first, because the three cells can be set only on an
    // existing row. A usable overview without entries leaves the list empty and still counts as
    // success.
    for (const auto& entry : overview.entries) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<char*>(entry.eventId.c_str());
        ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        SetCell(list, row, 1, entry.date);
        SetCell(list, row, 2, entry.start);
        SetCell(list, row, 3, entry.title);
        ++row;
    }
    ::SendMessageA(list, LVM_SETCOLUMNWIDTH, 3,
                   MAKELPARAM(TitleColumnWidth(list, overview.entries.size()), 0));
    return true;
}

void ShowClock(HWND dialog)
{
    LocalTime& clock = SystemLocalTime();
    auto now = clock.ToLocal(clock.Now());
    // When the time cannot be converted, the control keeps its last text until a later tick
    // succeeds.
    if (!now) return;
    SetControlText(dialog, IDC_EPG_CLOCK, ClockText(*now, ResourceText(WeekdayTextId(now->weekday))));
}

void OpenSelectedEntry(HWND dialog, const GuideContext& guide)
{
    HWND list = ::GetDlgItem(dialog, IDC_EPG_LIST);
    // Searching from -1 starts before the first row. The result is -1 when no row is selected,
    // which a double click on the empty part of the list can cause.
    auto selected = static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                    LVNI_SELECTED));
    if (selected < 0) return;
    // Room for four characters and the terminator; cchTextMax below gives the control the same
    // limit.
    char id[5] = {};
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = id;
    item.cchTextMax = sizeof id;
    ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(selected),
                   reinterpret_cast<LPARAM>(&item));
    // Stored before the details open, since that dialog passes the shared event on when it builds
    // its texts.
    TheSelectedEvent().eventId = id;
    ::ShowWindow(dialog, SW_HIDE);
    auto text = FetchEventDetails(guide.receiver, id, guide.streamInfo.Reference);
    // Returns once the details dialog has closed, so the local text outlives the reference held
    // there, and the overview stays hidden until then.
    OpenEventDetails(dialog, guide, text);
    ::ShowWindow(dialog, SW_SHOW);
}

void CloseOverview(HWND dialog)
{
    ::KillTimer(dialog, kClockTimer);
    ::EndDialog(dialog, 0);
}

INT_PTR CALLBACK EpgOverviewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* guide = DialogState<const GuideContext>(dialog, message, lParam);
    // Windows sends some messages, WM_SETFONT among them, before WM_INITDIALOG; without a context
    // they are left to the default handling.
    if (!guide) return FALSE;
    if (IsCloseRequest(message, wParam)) {
        CloseOverview(dialog);
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG: {
            CenterOverOwner(dialog, guide->mainWindow);
            SizePictureButton(dialog, IDC_EPG_RELOAD, 80, 40);
            SizePictureButton(dialog, IDC_EPG_CLOSE, 80, 40);
            ApplyButtonRegions(IDD_EPG_OVERVIEW, dialog);
            SetUpColumns(::GetDlgItem(dialog, IDC_EPG_LIST));
            // Ending a dialog during WM_INITDIALOG destroys it before it is shown. The timer has
            // not been started at this point, so there is none to stop.
            if (!FillEpgList(dialog, *guide)) {
                ::EndDialog(dialog, 0);
                return TRUE;
            }
            SetControlText(dialog, IDC_EPG_SERVICE_NAME, guide->streamInfo.Name);
            // Shown once by hand, because the first tick comes a full second later.
            ShowClock(dialog);
            ::SetTimer(dialog, kClockTimer, kClockIntervalMs, nullptr);
            return TRUE;
        }
        case WM_TIMER:
            if (wParam == kClockTimer) ShowClock(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_EPG_RELOAD:
                    // The result is not needed here: a failed reload keeps the dialog open with
                    // the rows it had.
                    FillEpgList(dialog, *guide);
                    return TRUE;
                // The close is posted rather than carried out here, so it is handled after the
                // button's own click processing has finished.
                case IDC_EPG_CLOSE:
                    ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                    return TRUE;
                // The dialog manager sends this command for the Escape key.
                case IDCANCEL:
                    CloseOverview(dialog);
                    return TRUE;
                default:
                    break;
            }
            break;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->idFrom == IDC_EPG_LIST && header->code == NM_DBLCLK) {
                OpenSelectedEntry(dialog, *guide);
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

SelectedEvent& TheSelectedEvent()
{
    // Created on the first call and kept until the program ends, so the selection survives the
    // dialogs and returned references stay valid.
    static SelectedEvent event;
    return event;
}

void OpenProgrammeGuide(HWND mainWindow, const GuideContext& guide)
{
    ::DialogBoxParamA(guide.ResourceModule, MAKEINTRESOURCEA(IDD_EPG_OVERVIEW), mainWindow,
                      EpgOverviewProc, reinterpret_cast<LPARAM>(&guide));
}

}  // namespace satlyx::viewer
