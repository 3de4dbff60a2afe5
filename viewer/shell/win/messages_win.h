#pragma once
// Message boxes built from string-table entries, and the startup progress step.

#include <windows.h>

#include <optional>
#include <string>

#include "viewer/shell/messages/message_format.h"

namespace satlyx::viewer {

inline constexpr char kMessageCaption[] = " Vistrel";

// Message box styles used throughout the viewer.
inline constexpr UINT kStyleError = 0x10;
inline constexpr UINT kStyleWarning = 0x30;
inline constexpr UINT kStyleInformation = 0x40;
inline constexpr UINT kStyleQuestion = 0x24;
inline constexpr UINT kStyleQuestionDefaultNo = 0x124;
inline constexpr int kAnswerYes = 6;

// String-table entry `textId` of the ResourceModule; none when it is missing.
std::optional<std::string> LoadText(int textId);
// Shows string-table entry `textId` of the ResourceModule and returns the pressed button; a
// missing entry shows the internal-error text with the id (warning icon) and returns 0.
int ShowMessage(HWND owner, int textId, const char* caption, UINT style);
// The same with the entry as a printf-style format for one or two arguments. An entry whose
// placeholders do not fit the arguments is shown as it stands.
int ShowMessageWithArg(HWND owner, int textId, const char* caption, UINT style,
                       MessageArgument argument);
int ShowMessageWithArgs(HWND owner, int textId, const char* caption, UINT style,
                        MessageArgument first, MessageArgument second);

// Advances the startup progress bar by one step and shows string-table entry `textId` under it,
// painted at once: the step stays in view while the work it names runs. No pause of its own, and
// nothing at all once the progress dialog is gone (a rebuild's steps).
void ShowStartupStep(int textId);

}  // namespace satlyx::viewer
