#pragma once
// The colours of the viewer's dark theme, matching the generated pictures.

#include <windows.h>

namespace satlyx::viewer {

inline constexpr COLORREF kSkinTextColor = RGB(0xE8, 0xEE, 0xF2);
inline constexpr COLORREF kSkinAccentColor = RGB(0x3F, 0xA7, 0xD6);
inline constexpr COLORREF kSkinTrackColor = RGB(0x12, 0x16, 0x1C);
inline constexpr COLORREF kSkinFrameColor = RGB(0x46, 0x56, 0x68);

}  // namespace satlyx::viewer
