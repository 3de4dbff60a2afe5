/*
 * Loads texts by id from the resource module and shows them in message boxes or in the startup
 * progress dialog. The ShowMessage functions differ only in how many arguments they gather;
 * ShowFormatted does the loading, filling in and showing for them. An id without a text yields a
 * notice naming the id, so a gap in the resources becomes visible.
 */
#include "viewer/shell/win/messages_win.h"

#include <commctrl.h>

#include <cstdio>
#include <optional>
#include <string>

#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/shell_state_win.h"

namespace satlyx::viewer {

namespace {

constexpr int kTextBufferSize = 512;

std::string MissingTextNotice(int textId)
{
    char buffer[kTextBufferSize];
    std::snprintf(buffer, sizeof buffer, "Interner Fehler: Nachrichten-ID #%d nicht gefunden!",
                  textId);
    return buffer;
}

int ShowFormatted(HWND owner, int textId, const char* caption, UINT style,
                  std::span<const MessageArgument> arguments)
{
    auto text = LoadText(textId);
    if (!text) {
        ::MessageBoxA(owner, MissingTextNotice(textId).c_str(), caption, kStyleWarning);
        // 0 is none of the button ids a message box returns, so callers can tell this case from an
        // answer.
        return 0;
    }
    // If the arguments can't be filled in, the text is shown as it was loaded.
    std::string shown = FormatMessageText(*text, arguments).value_or(*text);
    return ::MessageBoxA(owner, shown.c_str(), caption, style);
}

}  // namespace

std::optional<std::string> LoadText(int textId)
{
    char buffer[kTextBufferSize] = {};
    int length =
        ::LoadStringA(Shell().ResourceModule, static_cast<UINT>(textId), buffer, kTextBufferSize);
    // LoadStringA gives the length without the closing zero, and 0 for an unknown id. An empty
    // text therefore counts as missing too.
    if (length <= 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
}

int ShowMessage(HWND owner, int textId, const char* caption, UINT style)
{
    return ShowFormatted(owner, textId, caption, style, {});
}

int ShowMessageWithArg(HWND owner, int textId, const char* caption, UINT style,
                       MessageArgument argument)
{
    // The array lives until the call returns, which is long enough because the message box is
    // modal and the span only refers to it.
    const MessageArgument arguments[] = {argument};
    return ShowFormatted(owner, textId, caption, style, arguments);
}

int ShowMessageWithArgs(HWND owner, int textId, const char* caption, UINT style,
                        MessageArgument first, MessageArgument second)
{
    const MessageArgument arguments[] = {first, second};
    return ShowFormatted(owner, textId, caption, style, arguments);
}

void ShowStartupStep(int textId)
{
    // Once the progress dialog is gone, or before it exists, a step does nothing.
    if (HWND dialog = Shell().startupProgressDialog) {
        ::SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_STEPIT, 0, 0);
        std::string text = LoadText(textId).value_or(MissingTextNotice(textId));
        ::SetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, text.c_str());
        // No message loop runs during startup: paint the step now so that it is seen.
        ::RedrawWindow(dialog, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

}  // namespace satlyx::viewer
