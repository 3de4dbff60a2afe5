#pragma once
// The control API's request lines and the header block that follows each of them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace satlyx::capture {

enum class ControlRequest {
    Zap,  // channel number, signed decimal
    CurrentChannel,
    Pids,
    StartPlayback,
    StopSectionsDaemon,
    StopPlayback,
    StreamInfo,
    ChannelList,
    CurrentEvent,  // channel number, unsigned decimal
    EventDetails,  // event identifier text
    ModeTv,
    ControlPanelTv,
    ModeRadio,
    ControlPanelRadio,
    ModeStatus,
};

// What the three playback requests ask of the receiver; the values are the parameter codes.
enum class PlaybackAction { StartPlayback = 0, StopSectionsDaemon = 1, StopPlayback = 2 };

// The request line of kind with its argument in place ("GET /control/... HTTP/1.0\r\n"). An
// identifier text gets every control character, space and DEL percent-encoded, so that it
// stays inside the line. None when the line would not fit its 1024-byte buffer.
std::optional<std::string> ControlRequestLine(ControlRequest kind, int64_t number = 0,
                                              std::string_view text = {});

// Request line plus header block with the receiver's host text. None when the host text holds a
// control character or a space (it could start a header line of its own) or is empty.
std::optional<std::string> BuildControlRequest(ControlRequest kind, std::string_view host,
                                               int64_t number = 0, std::string_view text = {});

ControlRequest PlaybackRequest(PlaybackAction action);

}  // namespace satlyx::capture
