/*
 * Fills the guide's and the channel code's contexts from the one viewer state. The braces assign
 * by position, so their order must follow the context types' own.
 */
#include "viewer/app/win/part_contexts_win.h"

namespace satlyx::viewer {

GuideContext GuideContextOf(ViewerState& viewer)
{
    return {viewer.ResourceModule, viewer.mainWindow, viewer.receiver, viewer.uploadBuffer,
            viewer.streamInfo};
}

ChannelsContext ChannelsContextOf(ViewerState& viewer)
{
    return {viewer.programInstance, viewer.ResourceModule, viewer.mainWindow,
            viewer.ContextMenu,     viewer.settings,       viewer.persistence,
            viewer.receiver,        viewer.streamInfo,     viewer.options};
}

}  // namespace satlyx::viewer
