#pragma once
// What the guide's dialogs work on, handed by the program with every call into the guide: the
// module of its templates, the main window, the receiver and the service being watched.

#include <windows.h>

#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/receiver/upload_buffer.h"

namespace satlyx::viewer {

struct GuideContext {
    // Where the dialog templates come from.
    HMODULE ResourceModule;
    // The dialogs centre over it; it owns the reminder's timer.
    HWND mainWindow;
    ReceiverRequestEngine& receiver;
    // The body of the timer file's upload.
    UploadBuffer& uploadBuffer;
    const StreamInfo& streamInfo;
};

}  // namespace satlyx::viewer
