#pragma once
// The context menu's audio selection (position 10) and sub-service selection (position 11).

#include <windows.h>

#include "viewer/channels/win/channels_context_win.h"

namespace satlyx::viewer {

// The audio menu from the receiver's audio page, or "nicht verfügbar" when `unavailable`;
// message 16 (owned by `owner`) when the track playing is Dolby Digital.
void BuildAudioMenu(bool unavailable, HWND owner, const ChannelsContext& channels);
// The audio menu rebuilt from the receiver with `owner` for its messages, after a start or a
// switch.
void RebuildAudioMenu(HWND owner, const ChannelsContext& channels);
// The sub-service menu from the receiver's EIT, as it is about to open; kept as it was when the
// receiver does not answer.
void RebuildSubServiceMenu(const ChannelsContext& channels);
// Context menu commands 50001-50005 (audio tracks) and 60001-60020 (sub-services).
void OnAudioCommand(HWND owner, const ChannelsContext& channels, int command);
void OnSubServiceCommand(HWND owner, const ChannelsContext& channels, int command);

}  // namespace satlyx::viewer
