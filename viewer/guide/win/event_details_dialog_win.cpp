/*
 * Shows one event's texts in a modal dialog over the overview, steps to its neighbours and hands
 * the event to the timer editor. ShowDetails fills the controls from a reply, or from placeholders
 * when there is none. Stepping moves the selection in the overview's own list, takes the id from
 * there, stores it in the shared SelectedEvent and fetches the details anew, so both windows agree
 * on the current entry. Adding a timer hides this dialog, runs the editor modally and then ends
 * the dialog.
 */
#include <windows.h>

#include <commctrl.h>

#include "viewer/guide/guide_clock.h"
#include "viewer/guide/win/guide_controls_win.h"
#include "viewer/guide/win/guide_dialogs_win.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/dialog_skin_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kNoDescriptionText = 404;

// Borrows what OpenEventDetails was given, which is valid because that call blocks until the
// dialog ends. The text serves the first display; later steps fetch their own.
struct DetailsDialogState {
    HWND overview;
    const GuideContext& guide;
    const std::optional<std::string>& text;
};

void ShowDetails(HWND dialog, const std::optional<std::string>& text)
{
    // Both branches pass on the shared event, the same object the timer editor later starts from.
    EventDetailsTexts shown = text ? ShowEventDetails(*text, SystemLocalTime(), TheSelectedEvent())
                                   : ShowNoEventDetails(TheSelectedEvent());
    SetControlText(dialog, IDC_DETAILS_DATE, shown.date);
    SetControlText(dialog, IDC_DETAILS_TIMES, shown.times);
    SetControlText(dialog, IDC_DETAILS_DURATION, shown.duration);
    SetControlText(dialog, IDC_DETAILS_TITLE, shown.title);
    SetControlText(dialog, IDC_DETAILS_SHORT_TEXT, shown.shortText);
    // Text 404 stands in whenever the description comes out empty, whether or not there was a
    // reply.
    SetControlText(dialog, IDC_DETAILS_DESCRIPTION,
                   shown.description.empty() ? ResourceText(kNoDescriptionText)
                                             : WithEditLineBreaks(shown.description));
}

// Selects the overview entry `step` places from the selected one and shows its details; nothing
// happens before the first entry or after the last.
void StepToNeighbour(HWND dialog, const DetailsDialogState& details, int step)
{
    HWND list = ::GetDlgItem(details.overview, IDC_EPG_LIST);
    auto count = static_cast<size_t>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    auto selected = ::SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (selected < 0) return;
    // With 10 rows and row 3 selected, step 1 gives row 4. At row 0, step -1 gives nothing, and
    // the return leaves selection and texts as they were.
    auto next = NeighbourEntry(static_cast<size_t>(selected), count, step);
    if (!next) return;
    LVITEMA state{};
    // The mask names the bits to change, so a state of 0 clears both. The old row is cleared
    // first: in a list allowing several selections, the next search from the top would otherwise
    // find it again after a step forward.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    ::SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(selected),
                   reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, *next, reinterpret_cast<LPARAM>(&state));
    ::SendMessageA(list, LVM_ENSUREVISIBLE, *next, FALSE);

    char id[5] = {};
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = id;
    item.cchTextMax = sizeof id;
    ::SendMessageA(list, LVM_GETITEMTEXTA, *next, reinterpret_cast<LPARAM>(&item));
    // The shared id changes before the fetch and stays changed when no details arrive; the
    // placeholders then belong to the newly selected row.
    TheSelectedEvent().eventId = id;
    const GuideContext& guide = details.guide;
    ShowDetails(dialog, FetchEventDetails(guide.receiver, id, guide.streamInfo.Reference));
}

INT_PTR CALLBACK EventDetailsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* state = DialogState<const DetailsDialogState>(dialog, message, lParam);
    if (!state) return FALSE;
    if (IsCloseRequest(message, wParam)) {
        ::EndDialog(dialog, 0);
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG: {
            // The overview is hidden by now, but a hidden window keeps its position and can still
            // be centred over.
            CenterOverOwner(dialog, state->overview);
            for (int id : {IDC_DETAILS_PREVIOUS, IDC_DETAILS_ADD_TIMER, IDC_DETAILS_CLOSE,
                           IDC_DETAILS_NEXT}) {
                SizePictureButton(dialog, id, 80, 40);
            }
            ApplyButtonRegions(IDD_EVENT_DETAILS, dialog);
            ShowDetails(dialog, state->text);
            SetControlText(dialog, IDC_DETAILS_SERVICE_NAME, state->guide.streamInfo.Name);
            return TRUE;
        }
        case WM_COMMAND: {
            // A double click on a picture button sends BN_DOUBLECLICKED after BN_CLICKED: it
            // would arrive inside the timer editor's loop and open a second one.
            if (HIWORD(wParam) != BN_CLICKED) break;
            switch (LOWORD(wParam)) {
                case IDC_DETAILS_PREVIOUS:
                    StepToNeighbour(dialog, *state, -1);
                    return TRUE;
                case IDC_DETAILS_NEXT:
                    StepToNeighbour(dialog, *state, 1);
                    return TRUE;
                case IDC_DETAILS_ADD_TIMER:
                    if (!::IsWindowVisible(dialog)) return TRUE;  // its editor is open
                    ::ShowWindow(dialog, SW_HIDE);
                    // The editor preselects its kind from this index, so a timer opened from here
                    // starts with the first kind.
                    TheSelectedEvent().kindIndex = 0;
                    // Blocks until the editor closes. The details end afterwards whether or not a
                    // timer was added, and control returns to the overview, which shows itself
                    // again.
                    OpenTimerEditor(dialog, state->guide, TheSelectedEvent());
                    ::EndDialog(dialog, 0);
                    return TRUE;
                case IDC_DETAILS_CLOSE:
                    ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                    return TRUE;
                // Escape arrives as this command with a zero high word, which equals BN_CLICKED
                // and so passes the check above.
                case IDCANCEL:
                    ::EndDialog(dialog, 0);
                    return TRUE;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return SkinDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

void OpenEventDetails(HWND overview, const GuideContext& guide,
                      const std::optional<std::string>& text)
{
    // A local is enough, because the modal call below does not return before the dialog is done
    // with it.
    DetailsDialogState state{overview, guide, text};
    ::DialogBoxParamA(guide.ResourceModule, MAKEINTRESOURCEA(IDD_EVENT_DETAILS), overview,
                      EventDetailsProc, reinterpret_cast<LPARAM>(&state));
}

}  // namespace satlyx::viewer
