#pragma once
// The startup progress dialog (dialog 5): the splash picture, a text line and a progress bar.

#include <windows.h>

namespace satlyx::viewer {

// Creates the dialog modeless, without owner, from the program's own resources, topmost, with its
// progress range 0..9 and step 1. Null when it could not be created.
HWND CreateStartupProgressDialog(HINSTANCE programInstance);

}  // namespace satlyx::viewer
