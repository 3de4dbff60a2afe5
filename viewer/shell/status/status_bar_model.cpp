/*
 * Produces the texts, part widths and click actions of the status bar. The arrays are indexed by
 * part, so the texts, the widths and kPartActions have to keep one order. Measured values flow
 * through MeterTickWith into MeterTick, which updates the caller's BitrateMeter and returns the
 * texts to show. StatusBarPartLayout turns the needed text widths into right edges, the form
 * StatusBarClickAction expects when it maps a click back to a part.
 */
#include "viewer/shell/status/status_bar_model.h"

#include <algorithm>
#include <cstdio>

namespace satlyx::viewer {

namespace {

constexpr int kVolumeStep = 300;
// What part 0 keeps of its text when the measured values need the rest of the bar.
constexpr int kServicePartMinimum = 64;
constexpr int kVolumeSteps = 10;

// The left-click action of each part.
constexpr StatusClickAction kPartActions[kStatusBarPartCount] = {
    StatusClickAction::ChannelMenu,   StatusClickAction::VolumeDialog,
    StatusClickAction::ToggleDeinterlacer, StatusClickAction::ToggleWideFormat,
    StatusClickAction::Resynchronise, StatusClickAction::VideoMaximum,
    StatusClickAction::AudioMaximum,  StatusClickAction::VideoMenu,
    StatusClickAction::AudioMenu,
};

// Part `part`'s click bounds (both exclusive, before the half-frame shift): from 7 pixels right
// of the edge before it to 4 pixels right of its own; part 0 from 5, the last part to its end.
bool InsidePart(const std::array<int, kStatusBarPartCount>& edges, int part, int x, int half)
{
    // With edges 100 and 180 and half 4, part 0 takes x from 2 to 99 and part 1 from 104 to 179;
    // 100 to 103 belong to neither.
    const int low = part == 0 ? 5 : edges[static_cast<size_t>(part - 1)] + 7;
    const int high = edges[static_cast<size_t>(part)] + (part + 1 < kStatusBarPartCount ? 4 : 0);
    return low - half < x && x < high - half;
}

std::string Format(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}

int32_t Low32(int64_t value)
{
    // Keeps the low 32 bits, so a value beyond the range wraps instead of failing: 4294967297
    // becomes 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

std::array<std::string, kStatusBarPartCount> InitialStatusTexts(bool deinterlacerOn,
                                                                bool wideFormat)
{
    return {" ? @ ???x??? (?:?)",
            "  Vol: ||||||||||",
            std::string(DeinterlacerText(deinterlacerOn)),
            std::string(AspectText(wideFormat)),
            " ReSync: ?",
            " Video: ????KBit/s",
            "  Audio: ???KBit/s",
            " VideoPid: 0x????",
            " AudioPid: 0x????"};
}

std::string_view DeinterlacerText(bool on)
{
    return on ? " D" : "  i";
}

std::string_view AspectText(bool wideFormat)
{
    return wideFormat ? " 16:9" : "  4:3";
}

std::optional<std::string> VolumeBarText(int32_t volume)
{
    // Only exact steps from 0 down to -2700 have a bar: -900 gives 7 strokes, while -100 and -3000
    // give nullopt.
    if (volume > 0 || volume % kVolumeStep != 0) return std::nullopt;
    int bars = kVolumeSteps + volume / kVolumeStep;
    if (bars < 1) return std::nullopt;
    return "  Vol: " + std::string(static_cast<size_t>(bars), '|');
}

MeterTexts MeterTick(BitrateMeter& meter, int64_t audio, int64_t video, int64_t resyncs)
{
    // Maxima take the raw reading, not the averaged one that is shown.
    if (video > meter.maximumVideo) meter.maximumVideo = video;
    if (audio > meter.maximumAudio) meter.maximumAudio = audio;
    // The sum is taken in unsigned arithmetic so that absurd readings wrap instead of overflowing.
    auto mean = [](int64_t previous, int64_t current) {
        auto sum =
            static_cast<int64_t>(static_cast<uint64_t>(previous) + static_cast<uint64_t>(current));
        // Halved for the mean, then divided by 1024: readings of 1024000 and 3072000 show as 2000.
        return sum / 2 / 1024;
    };
    MeterTexts texts;
    texts.video = Format(" Video: %dKBit/s", Low32(mean(meter.previousVideo, video)));
    texts.audio = Format("  Audio: %dKBit/s", Low32(mean(meter.previousAudio, audio)));
    texts.resync = Format(" ReSync: %d", Low32(resyncs));
    // Stored only after the means are formed, or each reading would be averaged with itself.
    meter.previousVideo = video;
    meter.previousAudio = audio;
    meter.lastResyncs = resyncs;
    return texts;
}

std::optional<MeterTexts> MeterTickWith(BitrateMeter& meter, std::optional<BitrateReading> bitrates,
                                        std::optional<int64_t> resyncs)
{
    if (!bitrates && !resyncs) return std::nullopt;
    // A missing reading is replaced by the last one. The shown rate then equals that last reading,
    // as it is averaged with itself.
    BitrateReading reading =
        bitrates.value_or(BitrateReading{meter.previousAudio, meter.previousVideo});
    return MeterTick(meter, reading.audio, reading.video, resyncs.value_or(meter.lastResyncs));
}

int32_t MaximumInKbit(int64_t maximum)
{
    return Low32(maximum / 1024);
}

void ResetMaxima(BitrateMeter& meter)
{
    // The previous readings stay, so the next shown mean is unaffected.
    meter.maximumVideo = 0;
    meter.maximumAudio = 0;
}

std::array<std::string_view, kStatusBarPartCount> WidestStatusTexts()
{
    return {" ? @ ???x??? (?:?)", "  Vol: ||||||||||", "  i",
            " 16:9",              " ReSync: 00",       " Video: 0000KBit/s",
            "  Audio: 000KBit/s", " VideoPid: 0x0000", " AudioPid: 0x0000"};
}

std::array<int, kStatusBarPartCount> StatusBarPartLayout(
    const std::array<int, kStatusBarPartCount>& needed, int barWidth)
{
    std::array<int, kStatusBarPartCount> widths{};
    int others = 0;
    for (size_t part = 0; part < widths.size(); ++part) {
        // The constant edges are cumulative, so a part's fixed width is the distance from the edge
        // before it.
        const int fixed = kStatusBarPartRightEdges[part] -
                          (part == 0 ? 0 : kStatusBarPartRightEdges[part - 1]);
        widths[part] = std::max(fixed, needed[part]);
        if (part > 0) others += widths[part];
    }
    // Part 0 gives up what its text does not need first, then the others from the left, then
    // part 0 the end of its text (the picture format goes before the name) when that is enough;
    // otherwise the right-hand parts are cut off.
    const int room = barWidth - others;
    // With 700 pixels, 600 for the others, and part 0 at 200 but needing 150, room is 100 and part
    // 0 drops to 150. The remaining excess of 50 is taken from the others' slack; if they have
    // none, part 0 goes down to 100, which is still at least 64.
    if (room < widths[0]) widths[0] = std::max(std::max(needed[0], 0), room);
    // Zero or negative when all parts fit; the loop and the last cut are then skipped.
    int excess = widths[0] + others - barWidth;
    for (size_t part = 1; part < widths.size() && excess > 0; ++part) {
        // A part gives up no more than its text leaves free.
        const int spare = std::min(excess, widths[part] - std::max(needed[part], 0));
        if (spare <= 0) continue;
        widths[part] -= spare;
        excess -= spare;
    }
    // Only when that leaves every other part whole: in the small sizes the service stays.
    if (excess > 0 && widths[0] - excess >= kServicePartMinimum) widths[0] -= excess;
    // Back to cumulative right edges, running on past barWidth when the parts still do not fit.
    std::array<int, kStatusBarPartCount> edges{};
    int edge = 0;
    for (size_t part = 0; part < widths.size(); ++part) {
        edge += widths[part];
        edges[part] = edge;
    }
    return edges;
}

StatusClickAction StatusBarClickAction(StatusClickButton button, int x, int frameWidth,
                                       const std::array<int, kStatusBarPartCount>& rightEdges)
{
    const int half = frameWidth / 2;
    switch (button) {
        case StatusClickButton::Middle:
            return StatusClickAction::ToggleMute;
        case StatusClickButton::Right:
            return InsidePart(rightEdges, 0, x, half) ? StatusClickAction::QuickGuide
                                                      : StatusClickAction::ContextMenu;
        case StatusClickButton::Left:
            break;
    }
    for (int part = 0; part < kStatusBarPartCount; ++part) {
        if (InsidePart(rightEdges, part, x, half)) return kPartActions[part];
    }
    // Reached for the gaps between parts and for clicks beyond either end.
    return StatusClickAction::DragWindow;
}

bool OpensModalWindow(StatusClickAction action)
{
    return action == StatusClickAction::VolumeDialog || action == StatusClickAction::VideoMaximum ||
           action == StatusClickAction::AudioMaximum;
}

std::string TimeshiftPositionText(int64_t behindMs)
{
    const int64_t seconds = behindMs / 1000;
    // Less than a full second behind gives an empty text; 65000 gives -01:05 and 3725000 gives
    // -1:02:05.
    if (seconds <= 0) return {};
    char text[32];
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "-%02lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "-%lld:%02lld:%02lld",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::string RecordingTimeText(int64_t recordedMs)
{
    // A negative time counts as 0; 3725000 gives REC 01:02:05.
    const auto seconds = static_cast<long long>(std::max<int64_t>(recordedMs, 0) / 1000);
    char text[40];
    std::snprintf(text, sizeof text, "REC %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

}  // namespace satlyx::viewer
