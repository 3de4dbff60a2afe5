#pragma once
// Where the video window goes inside the main window, for a 4:3 or a 16:9 picture.

#include "viewer/playback/media_framework.h"

namespace satlyx::viewer {

struct VideoPlacement {
    int windowWidth = 0;   // W: the main window size as the main window keeps it
    int windowHeight = 0;  // H
    int frameWidth = 0;    // FX: 2 x (SM_CXFRAME + SM_CXBORDER)
    int frameHeight = 0;   // FY: 2 x (SM_CYFRAME + SM_CYBORDER)
    int statusBarHeight = 0;  // S: 0 when the status bar does not count
    bool wideFormat = false;
};

// The rectangle for IVideoWindow::SetWindowPosition; divisions truncate toward zero.
VideoRectangle PlaceVideoWindow(const VideoPlacement& placement);

}  // namespace satlyx::viewer
