#pragma once
// The slices of the viewer's state that the program hands the guide and channels with each call,
// read afresh so that they carry the windows and the menu as they are now.

#include "viewer/channels/win/channels_context_win.h"
#include "viewer/guide/win/guide_context_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

GuideContext GuideContextOf(ViewerState& viewer);
ChannelsContext ChannelsContextOf(ViewerState& viewer);

}  // namespace satlyx::viewer
