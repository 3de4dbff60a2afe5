#include "viewer/playback/video_placement.h"

namespace satlyx::viewer {

VideoRectangle PlaceVideoWindow(const VideoPlacement& p)
{
    const int w = p.windowWidth;
    const int h = p.windowHeight;
    const int s = p.statusBarHeight;
    if (p.wideFormat) {
        // The height takes the vertical frame size from the width, as the picture always has.
        return {0, (h - (9 * w) / 16 - s) / 2, w - p.frameWidth, (9 * (w - p.frameHeight)) / 16};
    }
    return {0, 0, w - p.frameWidth, h - p.frameHeight - s};
}

}  // namespace satlyx::viewer
