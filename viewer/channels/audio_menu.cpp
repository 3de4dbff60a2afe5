/*
 * Reads the track options out of the receiver's audio page and keeps the menu entries built from
 * them. The tracks ParseAudioTracks finds go to ShowTracks, which numbers them by position, checks
 * the playing PID and grays AC3 names. PlanCommand only answers which PID a command stands for;
 * Accept is called once the receiver took it, so the check mark follows the receiver and not the
 * click. Each Show call rebuilds the entries, so a command number holds only until the next one.
 */
#include "viewer/channels/audio_menu.h"

#include "viewer/receiver/hex_number.h"

namespace satlyx::viewer {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kValueMarker = " value=";
constexpr std::string_view kOptionEnd = "</option>";
// Both offsets count from the blank that starts " value=": the PID takes characters 10 to 13, and
// 14 and 15 are passed over.
constexpr size_t kPidOffset = 10;
constexpr size_t kNameOffset = 16;
constexpr char kTableCode = '\x05';

// One option from " value=" up to (not including) its "</option>"; nullopt when it is broken.
std::optional<AudioTrack> ReadOption(std::string_view option)
{
    if (option.size() < kNameOffset) return std::nullopt;
    auto pid = ReadHexNumber(option.substr(kPidOffset), 4);
    if (!pid || !IsStreamablePid(*pid)) return std::nullopt;
    size_t nameStart = kNameOffset;
    if (option[nameStart] == kTableCode) ++nameStart;
    std::string_view name = option.substr(std::min(nameStart, option.size()));
    return AudioTrack{*pid, std::string(name.substr(0, kAudioNameRoom))};
}

}  // namespace

std::vector<AudioTrack> ParseAudioTracks(std::string_view reply)
{
    std::vector<AudioTrack> tracks;
    if (reply.find(kHeaderEnd) == std::string_view::npos) return tracks;
    size_t at = 0;
    while (tracks.size() < kMaxAudioTracks) {
        size_t value = reply.find(kValueMarker, at);
        if (value == std::string_view::npos) break;
        size_t end = reply.find(kOptionEnd, value);
        if (end == std::string_view::npos) break;
        // A broken option is dropped without using up one of the five places.
        if (auto track = ReadOption(reply.substr(value, end - value))) tracks.push_back(*track);
        at = end + 1;
    }
    return tracks;
}

bool IsAc3TrackName(std::string_view name)
{
    return name.find("AC3") != std::string_view::npos ||
           name.find("AC-3") != std::string_view::npos;
}

void AudioMenu::ShowUnavailable()
{
    kind_ = AudioMenuKind::Unavailable;
    entries_.clear();
}

bool AudioMenu::ShowTracks(std::vector<AudioTrack> tracks, std::string_view currentAudioPid)
{
    entries_.clear();
    kind_ = tracks.empty() ? AudioMenuKind::NoTracks : AudioMenuKind::Tracks;
    auto current = ReadHexNumber(currentAudioPid, 4);
    bool currentIsAc3 = false;
    for (size_t i = 0; i < tracks.size(); ++i) {
        AudioMenuEntry entry;
        entry.command = kAudioCommandFirst + static_cast<int>(i);
        entry.pid = tracks[i].pid;
        entry.grayed = IsAc3TrackName(tracks[i].name);
        // Without a readable current PID nothing is checked; tracks that share the PID are all
        // checked.
        entry.checked = current && *current == tracks[i].pid;
        entry.text = std::move(tracks[i].name);
        if (entry.checked && entry.grayed) currentIsAc3 = true;
        entries_.push_back(std::move(entry));
    }
    return currentIsAc3;
}

std::optional<uint32_t> AudioMenu::PlanCommand(int command) const
{
    for (const AudioMenuEntry& entry : entries_) {
        if (entry.command != command) continue;
        if (entry.checked || entry.grayed) return std::nullopt;
        return entry.pid;
    }
    return std::nullopt;
}

void AudioMenu::Accept(int command)
{
    // A command that matches no entry clears every check mark.
    for (AudioMenuEntry& entry : entries_) entry.checked = entry.command == command;
}

}  // namespace satlyx::viewer
