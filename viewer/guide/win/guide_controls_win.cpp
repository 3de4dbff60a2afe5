/*
 * Gives the guide's dialogs stateless helpers for loading texts, filling and sizing controls, and
 * converting line breaks.
 */
#include "viewer/guide/win/guide_controls_win.h"

#include "viewer/shell/win/messages_win.h"

namespace satlyx::viewer {

std::string ResourceText(int textId)
{
    return LoadText(textId).value_or(std::string());
}

void SetControlText(HWND dialog, int id, const std::string& text)
{
    ::SetDlgItemTextA(dialog, id, text.c_str());
}

void SizePictureButton(HWND dialog, int id, int width, int height)
{
    ::SetWindowPos(::GetDlgItem(dialog, id), nullptr, 0, 0, width, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string WithEditLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // "a\rb" becomes "a\r\nb", while "a\r\nb" stays unchanged; a carriage return at the very
        // end also gains its line feed.
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out += '\n';
    }
    return out;
}

}  // namespace satlyx::viewer
