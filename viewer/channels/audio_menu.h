#pragma once
// The audio selection menu: the tracks of the receiver's audio page, which of them can be chosen
// (Dolby Digital cannot be played), which one plays, and what a menu command may do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satlyx::viewer {

struct AudioTrack {
    uint32_t pid = 0;
    std::string name;
};

inline constexpr size_t kMaxAudioTracks = 5;
inline constexpr size_t kAudioNameRoom = 63;
inline constexpr int kAudioCommandFirst = 50001;

// The tracks of a selectAudio reply: up to five options, each its PID (hexadecimal, ten bytes
// after " value=") and its name (sixteen bytes after it, seventeen behind a character-table code
// 05), cut to its room. An option whose fields lie outside it, or whose PID cannot be streamed,
// is skipped; a reply cut off inside an option keeps the tracks before it. None without the
// header end.
std::vector<AudioTrack> ParseAudioTracks(std::string_view reply);

// Whether a track name marks Dolby Digital ("AC3" or "AC-3").
bool IsAc3TrackName(std::string_view name);

enum class AudioMenuKind {
    Unavailable,  // one disabled entry, string 15: a transponder channel plays
    NoTracks,     // one disabled entry "- ? -"
    Tracks,
};

struct AudioMenuEntry {
    int command = 0;
    std::string text;
    uint32_t pid = 0;
    bool grayed = false;
    bool checked = false;
};

class AudioMenu {
   public:
    void ShowUnavailable();
    // The entries for `tracks`; the one whose PID equals the stream information's audio PID
    // text is checked. True when that checked track is Dolby Digital (message 16).
    bool ShowTracks(std::vector<AudioTrack> tracks, std::string_view currentAudioPid);

    AudioMenuKind Kind() const { return kind_; }
    const std::vector<AudioMenuEntry>& Entries() const { return entries_; }

    // The PID a command would select; nothing for the checked entry, a grayed one, the
    // placeholders and a command no entry has (a stale or forged one).
    std::optional<uint32_t> PlanCommand(int command) const;
    // The receiver took the track: the check mark moves to it.
    void Accept(int command);

   private:
    AudioMenuKind kind_ = AudioMenuKind::NoTracks;
    std::vector<AudioMenuEntry> entries_;
};

}  // namespace satlyx::viewer
