#pragma once
// The viewer's settings record: one instance lives for the whole run, other parts read and change
// its fields, and the settings store persists it. Texts are fixed-size, zero-padded fields because
// they are stored whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace satlyx::viewer {

template <size_t N>
using TextField = std::array<char, N>;

// The text up to the first zero byte (or the whole field when there is none).
template <size_t N>
std::string_view TextOf(const TextField<N>& field)
{
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return {field.data(), length};
}

// Stores text cut to the field's room (N - 1 characters) and zero-fills the rest.
template <size_t N>
void SetText(TextField<N>& field, std::string_view text)
{
    field.fill('\0');
    text = text.substr(0, N - 1);
    for (size_t i = 0; i < text.size(); ++i) field[i] = text[i];
}

// An on/off setting, held as the flag used at run time and as the 4-byte text that is stored
// ("Yes" and one zero byte, or "No" and two).
struct FlagSetting {
    bool on = true;
    TextField<4> text = {'Y', 'e', 's', '\0'};

    // Changes the flag and its stored text in one step.
    void Set(bool value);
    // On only when the stored bytes are exactly "Yes" with its zero byte.
    void DeriveFromText();
};

inline constexpr int kFavoriteCount = 12;
inline constexpr int32_t kDefaultTimeshiftMinutes = 30;
// What the capture filter keeps at most.
inline constexpr int32_t kMaxTimeshiftMinutes = 24 * 60;
inline constexpr size_t kRecordingFolderSize = 260;
inline constexpr uint32_t kNoWindowPosition = 0xFFFFFFFFu;

struct ViewerSettings {
    TextField<16> Address{};
    TextField<64> Username{};
    TextField<64> Password{};
    FlagSetting AlwaysOnTop;
    FlagSetting SnapDesktop;
    FlagSetting QuickEPG;
    FlagSetting DeInterlacer;
    FlagSetting StatusBar;
    TextField<8> WindowSize{};
    int WindowSizeIndex = 3;
    uint32_t WindowPosition = kNoWindowPosition;
    int32_t Volume = 0;
    FlagSetting CloseAfterZap;
    FlagSetting UserBouquets;
    int32_t Priority = 0;
    int32_t WebPort = 80;
    std::array<TextField<64>, kFavoriteCount> FavoriteData{};
    std::array<TextField<64>, kFavoriteCount> FavoriteName{};
    // Minutes of live TV kept for pausing and going back; 0 switches it off.
    int32_t TimeshiftMinutes = kDefaultTimeshiftMinutes;
    // Empty until the startup fills in the user's videos folder.
    TextField<kRecordingFolderSize> RecordingFolder{};
};

// The record filled with every default of the settings schema, flags and index derived.
ViewerSettings DefaultViewerSettings();

// Picture size preset from the stored text: "192x144" 1, "384x288" 2, anything else 3.
int WindowSizeIndexFromText(const TextField<8>& text);
// The stored text of a size preset (1, 2 or 3; anything else is preset 3).
std::string_view WindowSizeText(int preset);

// Derives the seven flags and the window-size index from their stored texts, in the order the
// startup reads them.
void DeriveSettings(ViewerSettings& settings);

// A favourite counts as unassigned when its service text starts with '-'. Positions are 1..12.
bool IsFavoriteAssigned(const ViewerSettings& settings, int position);

}  // namespace satlyx::viewer
