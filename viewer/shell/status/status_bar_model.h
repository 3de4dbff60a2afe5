#pragma once
// The status bar's contents as plain rules: its nine parts, their texts, the bitrate meter the
// one-second timer feeds, and which action a click on a part stands for.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace satlyx::viewer {

inline constexpr int kStatusBarPartCount = 9;
// Right edge of each part in pixels; the last one runs to the end of the bar.
inline constexpr std::array<int, kStatusBarPartCount> kStatusBarPartEdges = {
    192, 270, 288, 322, 384, 480, 576, 672, -1};

// The same edges with the end of the last part as the click map knows it (772).
inline constexpr std::array<int, kStatusBarPartCount> kStatusBarPartRightEdges = {
    192, 270, 288, 322, 384, 480, 576, 672, 772};

enum StatusBarPart {
    kPartService = 0,
    kPartVolume = 1,
    kPartDeinterlacer = 2,
    kPartAspect = 3,
    kPartResync = 4,
    kPartVideoBitrate = 5,
    kPartAudioBitrate = 6,
    kPartVideoPid = 7,
    kPartAudioPid = 8,
};

inline constexpr std::string_view kMutedVolumeText = "  Vol:      X";

// The texts the bar starts with.
std::array<std::string, kStatusBarPartCount> InitialStatusTexts(bool deinterlacerOn,
                                                                bool wideFormat);
std::string_view DeinterlacerText(bool on);
std::string_view AspectText(bool wideFormat);
// The volume bar for the ten volume steps 0, -300 ... -2700; nothing for any other value (the
// text then stays as it was).
std::optional<std::string> VolumeBarText(int32_t volume);

// How far the picture is behind live, "-00:42" (minutes and seconds, hours in front from one
// hour on: "-1:02:03"); empty at live.
std::string TimeshiftPositionText(int64_t behindMs);
// "REC 00:12:34" for a recording of that length.
std::string RecordingTimeText(int64_t recordedMs);

// Values kept between timer ticks (bit/s), 0 at start.
struct BitrateMeter {
    int64_t previousVideo = 0;
    int64_t previousAudio = 0;
    int64_t maximumVideo = 0;
    int64_t maximumAudio = 0;
    int64_t lastResyncs = 0;
};

struct MeterTexts {
    std::string resync;
    std::string video;
    std::string audio;
};

// One tick with the filter's readings: maxima, the mean of the last two readings in 1024 bit/s,
// and the resynchronisation count.
MeterTexts MeterTick(BitrateMeter& meter, int64_t audio, int64_t video, int64_t resyncs);
// One tick with what the capture filter answered: a reading it refused keeps the last values
// (bitrates: the previous tick's, resyncs: the last count). Nothing when both were refused, as
// before the graph exists: then the tick changes nothing.
struct BitrateReading {
    int64_t audio = 0;
    int64_t video = 0;
};
std::optional<MeterTexts> MeterTickWith(BitrateMeter& meter, std::optional<BitrateReading> bitrates,
                                        std::optional<int64_t> resyncs);
// The maxima as the reset questions show them (1024 bit/s, low 32 bits).
int32_t MaximumInKbit(int64_t maximum);
void ResetMaxima(BitrateMeter& meter);

enum class StatusClickButton { Left, Right, Middle };

enum class StatusClickAction {
    ChannelMenu,
    VolumeDialog,
    ToggleDeinterlacer,
    ToggleWideFormat,
    Resynchronise,
    VideoMaximum,
    AudioMaximum,
    VideoMenu,
    AudioMenu,
    DragWindow,
    QuickGuide,
    ContextMenu,
    ToggleMute,
};

// Whether the click's action opens a modal window (the volume strip, the maxima questions): not
// while a playback restart pumps messages, whose waits its message loop would run inside.
bool OpensModalWindow(StatusClickAction action);

// The widest text each part shows besides its current one (the bitrates and the count with
// room for their digits), for measuring what a part needs.
std::array<std::string_view, kStatusBarPartCount> WidestStatusTexts();
// The parts' right edges for a bar `barWidth` pixels wide, from the pixels each part's texts
// need in the bar's font (`needed`, margins included). Parts 1 to 8 get the widths of the fixed
// layout above, or more when their texts need it; part 0 (the service) gets its fixed width or
// its text's. When the bar is too narrow for all, part 0 gives up its spare width first, then
// parts 1 to 8 theirs from the left, then part 0 the end of its own text (down to 64 pixels)
// when that keeps the measured values whole; otherwise (the small sizes) the right-hand parts
// are cut off. With texts that fit the fixed widths and room for them, the result is the fixed
// layout.
std::array<int, kStatusBarPartCount> StatusBarPartLayout(
    const std::array<int, kStatusBarPartCount>& needed, int barWidth);

// The action of a click at `x` (main window client coordinates) on the bar; `frameWidth` shifts
// the part bounds by half a frame. `rightEdges` are the parts' right edges (the last one the end
// of part 8): each part answers from 7 pixels right of the edge before it (5 for part 0) to
// 4 pixels right of its own (part 8 to its end).
StatusClickAction StatusBarClickAction(
    StatusClickButton button, int x, int frameWidth,
    const std::array<int, kStatusBarPartCount>& rightEdges = kStatusBarPartRightEdges);

}  // namespace satlyx::viewer
