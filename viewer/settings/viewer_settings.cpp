/*
 * Keeps the run-time flags and the window-size index in step with the texts that are stored. The
 * texts are the source: after they are filled from defaults or from the store, DeriveSettings must
 * run before the derived members are used.
 */
#include "viewer/settings/viewer_settings.h"

#include "viewer/settings/settings_schema.h"

namespace satlyx::viewer {

namespace {

constexpr TextField<4> kYesText = {'Y', 'e', 's', '\0'};
constexpr TextField<4> kNoText = {'N', 'o', '\0', '\0'};

}  // namespace

void FlagSetting::Set(bool value)
{
    on = value;
    text = value ? kYesText : kNoText;
}

void FlagSetting::DeriveFromText()
{
    // All four bytes are compared, so "yes" or "Yes" followed by a space means off.
    on = text == kYesText;
}

int WindowSizeIndexFromText(const TextField<8>& text)
{
    // The explicit length 8 takes in the literal's closing zero. A plain "192x144" view has length
    // 7 and could never equal the whole field.
    std::string_view bytes(text.data(), text.size());
    if (bytes == std::string_view("192x144", 8)) return 1;
    if (bytes == std::string_view("384x288", 8)) return 2;
    return 3;
}

std::string_view WindowSizeText(int preset)
{
    switch (preset) {
        case 1:
            return "192x144";
        case 2:
            return "384x288";
        default:
            return "768x576";
    }
}

void DeriveSettings(ViewerSettings& settings)
{
    settings.AlwaysOnTop.DeriveFromText();
    settings.SnapDesktop.DeriveFromText();
    settings.DeInterlacer.DeriveFromText();
    settings.QuickEPG.DeriveFromText();
    settings.StatusBar.DeriveFromText();
    settings.WindowSizeIndex = WindowSizeIndexFromText(settings.WindowSize);
    settings.CloseAfterZap.DeriveFromText();
    settings.UserBouquets.DeriveFromText();
}

bool IsFavoriteAssigned(const ViewerSettings& settings, int position)
{
    if (position < 1 || position > kFavoriteCount) return false;
    // Position 1 is element 0. The default text "-" makes a fresh favourite unassigned.
    return settings.FavoriteData[static_cast<size_t>(position - 1)][0] != '-';
}

ViewerSettings DefaultViewerSettings()
{
    ViewerSettings settings;
    for (const SettingField& field : SettingsSchema()) field.ApplyDefault(settings);
    DeriveSettings(settings);
    return settings;
}

}  // namespace satlyx::viewer
