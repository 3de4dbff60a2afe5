#include "viewer/shell/win/shell_hooks_win.h"

#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

bool BuildPlaybackGraph(HWND)
{
    return true;
}

void StartPlayback() {}

void ReleasePlaybackGraph() {}

void RebuildAudioMenu(HWND) {}

void ToggleMute(HWND) {}

bool HandleMainWindowKey(HWND, WPARAM)
{
    return false;
}

void ShowSettingsDialog(HWND) {}

void PlaceVideoWindow(int, int, bool) {}

bool GetCaptureParameter(int, long long&, long long&)
{
    return false;
}

bool SetPlaybackVolume(long)
{
    return false;
}

}  // namespace satlyx::viewer
