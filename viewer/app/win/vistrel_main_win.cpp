// The vistrel program's entry point.

#include <windows.h>

#include "viewer/app/win/startup_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    return satlyx::viewer::RunVistrel(instance, commandLine);
}
