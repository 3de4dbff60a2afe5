#pragma once
// The volume dialog (dialog 10): a strip with the mute button, a slider and the level.

#include <windows.h>

#include <cstdint>

namespace satlyx::viewer {

// Modal over `owner`, placed over the click point (screen x in the high, y in the low 16 bits).
void ShowVolumeDialog(HWND owner, uint32_t clickPoint);

}  // namespace satlyx::viewer
