#pragma once
// Stand-ins for the playback restart blocks until viewer/playback provides them: each does the
// least that keeps a channel switch sound with the shell hooks that exist today. Removed once the
// real blocks are merged.

#include <windows.h>

#include "viewer/receiver/stream_info.h"
#include "viewer/shell/win/shell_hooks_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer::channels_stub {

inline void StopAndWait() {}

inline void RebuildPlaybackGraph(HWND owner)
{
    ReleasePlaybackGraph();
    BuildPlaybackGraph(owner);
}

inline void RestoreVolume()
{
    SetPlaybackVolume(Viewer().settings.Volume);
}

inline void RefreshServiceDisplay()
{
    ViewerState& viewer = Viewer();
    if (!ReadStreamInfo(viewer.receiver, viewer.streamInfo)) return;
    viewer.WideFormat = IsWideFormat(viewer.streamInfo);
    RefreshVideoLayout(viewer.mainWindow);
    ServiceStatusTexts texts = StatusTextsFor(viewer.streamInfo);
    SetStatusBarText(0, texts.service);
    SetStatusBarText(7, texts.videoPid);
    SetStatusBarText(8, texts.audioPid);
}

// The transponder channel's forced packet identifiers (none are kept yet).
inline void ClearTransponderPids() {}

// The favourite's entry of the main window's context menu (not built yet).
inline void SetFavouriteMenuEntry(int, const char*) {}

}  // namespace satlyx::viewer::channels_stub
