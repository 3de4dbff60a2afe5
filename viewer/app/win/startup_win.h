#pragma once
// The viewer's process entry: command line, startup sequence, message loop and exit sequence.

#include <windows.h>

namespace satlyx::viewer {

// Returns the process exit code: 0 after a normal run, the usage text or the settings deletion;
// -1 after a startup failure.
int RunVistrel(HINSTANCE programInstance, const char* commandLine);

}  // namespace satlyx::viewer
