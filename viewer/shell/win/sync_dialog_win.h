#pragma once
// The modeless synchronisation window shown while playback restarts.

namespace satlyx::viewer {

// Opened centred over the main window, its animation looping; closed again (twice is harmless).
void OpenSyncDialog();
void CloseSyncDialog();

}  // namespace satlyx::viewer
