#include "viewer/shell/status/status_bar_model.h"

#include <cstdio>

namespace satlyx::viewer {

namespace {

constexpr int kVolumeStep = 300;
constexpr int kVolumeSteps = 10;

struct ClickRange {
    int low;   // exclusive, before the half-frame shift
    int high;  // exclusive
    StatusClickAction action;
};

constexpr ClickRange kLeftClickRanges[] = {
    {5, 196, StatusClickAction::ChannelMenu},
    {199, 274, StatusClickAction::VolumeDialog},
    {277, 292, StatusClickAction::ToggleDeinterlacer},
    {295, 326, StatusClickAction::ToggleWideFormat},
    {329, 388, StatusClickAction::Resynchronise},
    {391, 484, StatusClickAction::VideoMaximum},
    {487, 580, StatusClickAction::AudioMaximum},
    {583, 676, StatusClickAction::VideoMenu},
    {679, 772, StatusClickAction::AudioMenu},
};

bool Inside(const ClickRange& range, int x, int half)
{
    return range.low - half < x && x < range.high - half;
}

std::string Format(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return text;
}

int32_t Low32(int64_t value)
{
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
    if (volume > 0 || volume % kVolumeStep != 0) return std::nullopt;
    int bars = kVolumeSteps + volume / kVolumeStep;
    if (bars < 1) return std::nullopt;
    return "  Vol: " + std::string(static_cast<size_t>(bars), '|');
}

MeterTexts MeterTick(BitrateMeter& meter, int64_t audio, int64_t video, int64_t resyncs)
{
    if (video > meter.maximumVideo) meter.maximumVideo = video;
    if (audio > meter.maximumAudio) meter.maximumAudio = audio;
    // The sum is taken in unsigned arithmetic so that absurd readings wrap instead of overflowing.
    auto mean = [](int64_t previous, int64_t current) {
        auto sum =
            static_cast<int64_t>(static_cast<uint64_t>(previous) + static_cast<uint64_t>(current));
        return sum / 2 / 1024;
    };
    MeterTexts texts;
    texts.video = Format(" Video: %dKBit/s", Low32(mean(meter.previousVideo, video)));
    texts.audio = Format("  Audio: %dKBit/s", Low32(mean(meter.previousAudio, audio)));
    texts.resync = Format(" ReSync: %d", Low32(resyncs));
    meter.previousVideo = video;
    meter.previousAudio = audio;
    meter.lastResyncs = resyncs;
    return texts;
}

std::optional<MeterTexts> MeterTickWith(BitrateMeter& meter, std::optional<BitrateReading> bitrates,
                                        std::optional<int64_t> resyncs)
{
    if (!bitrates && !resyncs) return std::nullopt;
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
    meter.maximumVideo = 0;
    meter.maximumAudio = 0;
}

StatusClickAction StatusBarClickAction(StatusClickButton button, int x, int frameWidth)
{
    const int half = frameWidth / 2;
    const ClickRange& servicePart = kLeftClickRanges[0];
    switch (button) {
        case StatusClickButton::Middle:
            return StatusClickAction::ToggleMute;
        case StatusClickButton::Right:
            return Inside(servicePart, x, half) ? StatusClickAction::QuickGuide
                                                : StatusClickAction::ContextMenu;
        case StatusClickButton::Left:
            break;
    }
    for (const ClickRange& range : kLeftClickRanges) {
        if (Inside(range, x, half)) return range.action;
    }
    return StatusClickAction::DragWindow;
}

}  // namespace satlyx::viewer
