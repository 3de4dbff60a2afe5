/*
 * Builds a compile-time table that ties each stored name to its kind, size, default and accessors
 * into ViewerSettings. The templates take member pointers as arguments, so each entry gets its own
 * captureless lambdas, which convert to the plain function pointers SettingField holds. An entry
 * has either text accessors or number accessors and leaves the other pair null, so callers must
 * look at kind before calling one. ApplyDefault, SettingsSchema and FindSetting all work from
 * these entries.
 */
#include "viewer/settings/settings_schema.h"

#include <array>
#include <type_traits>
#include <utility>

namespace satlyx::viewer {

namespace {

template <auto Member>
constexpr uint32_t FieldSize()
{
    using Field = std::remove_cvref_t<decltype(std::declval<ViewerSettings&>().*Member)>;
    // The size comes from the array type of the member, so resizing a field in ViewerSettings
    // changes its stored byte count too. Address, a TextField<16>, gives 16.
    return static_cast<uint32_t>(std::tuple_size_v<Field>);
}

// Also serves the password, which differs only in its kind. Member must be a char array, since
// both FieldSize and the span conversions depend on that.
template <auto Member>
constexpr SettingField TextSetting(std::string_view name, std::string_view defaultText,
                                   SettingKind kind = SettingKind::Text)
{
    return {name,
            kind,
            FieldSize<Member>(),
            defaultText,
            0,
            [](ViewerSettings& s) { return std::span<char>(s.*Member); },
            [](const ViewerSettings& s) { return std::span<const char>(s.*Member); },
            nullptr,
            nullptr};
}

// Member is a FlagSetting, and the accessors reach only its text. Writing through them leaves the
// on flag stale until DeriveFromText runs, which is why ReadAll and DefaultViewerSettings finish
// with DeriveSettings.
template <auto Member>
constexpr SettingField FlagSettingField(std::string_view name)
{
    return {name,
            SettingKind::Flag,
            4,
            "Yes",
            0,
            [](ViewerSettings& s) { return std::span<char>((s.*Member).text); },
            [](const ViewerSettings& s) { return std::span<const char>((s.*Member).text); },
            nullptr,
            nullptr};
}

// Table points to a whole array of texts and Index picks one, counted from 0 while the stored
// names count from 1: index 11 belongs to "FavoriteData12".
template <auto Table, size_t Index>
constexpr SettingField FavoriteSetting(std::string_view name)
{
    return {name,
            SettingKind::Text,
            64,
            "-",
            0,
            [](ViewerSettings& s) { return std::span<char>((s.*Table)[Index]); },
            [](const ViewerSettings& s) { return std::span<const char>((s.*Table)[Index]); },
            nullptr,
            nullptr};
}

template <auto Member>
constexpr SettingField NumberSetting(std::string_view name, uint32_t defaultNumber)
{
    using Value = std::remove_cvref_t<decltype(std::declval<ViewerSettings&>().*Member)>;
    // Numbers travel as uint32_t whatever the member's own type. A signed -1 goes out as
    // 0xFFFFFFFF and the cast to Value brings it back as -1.
    return {name,
            SettingKind::Number,
            4,
            {},
            defaultNumber,
            nullptr,
            nullptr,
            [](const ViewerSettings& s) { return static_cast<uint32_t>(s.*Member); },
            [](ViewerSettings& s, uint32_t v) { s.*Member = static_cast<Value>(v); }};
}

using S = ViewerSettings;
constexpr auto kData = &S::FavoriteData;
constexpr auto kName = &S::FavoriteName;

// The element count is deduced, so a new setting needs only a new line here. Names must be unique,
// as FindSetting returns the first match, and position in the list decides when the value is read
// and written.
constexpr std::array kSchema = {
    TextSetting<&S::Address>("Address", kDefaultReceiverAddress),
    TextSetting<&S::Username>("Username", kDefaultUsername),
    TextSetting<&S::Password>("Password", kDefaultPassword, SettingKind::Password),
    FlagSettingField<&S::AlwaysOnTop>("AlwaysOnTop"),
    FlagSettingField<&S::SnapDesktop>("SnapDesktop"),
    FlagSettingField<&S::QuickEPG>("QuickEPG"),
    FlagSettingField<&S::DeInterlacer>("DeInterlacer"),
    FlagSettingField<&S::StatusBar>("StatusBar"),
    TextSetting<&S::WindowSize>("WindowSize", "768x576"),
    NumberSetting<&S::WindowPosition>("WindowPosition", kNoWindowPosition),
    NumberSetting<&S::Volume>("Volume", 0),
    FlagSettingField<&S::CloseAfterZap>("CloseAfterZap"),
    FlagSettingField<&S::UserBouquets>("UserBouquets"),
    NumberSetting<&S::Priority>("Priority", 0),
    NumberSetting<&S::WebPort>("WebPort", 80),
    FavoriteSetting<kData, 0>("FavoriteData1"),
    FavoriteSetting<kData, 1>("FavoriteData2"),
    FavoriteSetting<kData, 2>("FavoriteData3"),
    FavoriteSetting<kData, 3>("FavoriteData4"),
    FavoriteSetting<kData, 4>("FavoriteData5"),
    FavoriteSetting<kData, 5>("FavoriteData6"),
    FavoriteSetting<kData, 6>("FavoriteData7"),
    FavoriteSetting<kData, 7>("FavoriteData8"),
    FavoriteSetting<kData, 8>("FavoriteData9"),
    FavoriteSetting<kData, 9>("FavoriteData10"),
    FavoriteSetting<kData, 10>("FavoriteData11"),
    FavoriteSetting<kData, 11>("FavoriteData12"),
    FavoriteSetting<kName, 0>("FavoriteName1"),
    FavoriteSetting<kName, 1>("FavoriteName2"),
    FavoriteSetting<kName, 2>("FavoriteName3"),
    FavoriteSetting<kName, 3>("FavoriteName4"),
    FavoriteSetting<kName, 4>("FavoriteName5"),
    FavoriteSetting<kName, 5>("FavoriteName6"),
    FavoriteSetting<kName, 6>("FavoriteName7"),
    FavoriteSetting<kName, 7>("FavoriteName8"),
    FavoriteSetting<kName, 8>("FavoriteName9"),
    FavoriteSetting<kName, 9>("FavoriteName10"),
    FavoriteSetting<kName, 10>("FavoriteName11"),
    FavoriteSetting<kName, 11>("FavoriteName12"),
    NumberSetting<&S::TimeshiftMinutes>("TimeshiftMinutes", kDefaultTimeshiftMinutes),
    TextSetting<&S::RecordingFolder>("RecordingFolder", ""),
};

}  // namespace

void SettingField::ApplyDefault(ViewerSettings& settings) const
{
    // Number entries have a null text accessor, so they must return before the text path below.
    if (kind == SettingKind::Number) {
        setNumber(settings, defaultNumber);
        return;
    }
    std::span<char> field = text(settings);
    std::fill(field.begin(), field.end(), '\0');
    // One byte is kept back for the closing zero: "768x576" has 7 characters and just fits the
    // 8-byte window size field.
    std::string_view value = defaultText.substr(0, field.size() - 1);
    std::copy(value.begin(), value.end(), field.begin());
}

std::span<const SettingField> SettingsSchema()
{
    // The table has static storage, so this span and the pointers from FindSetting stay valid for
    // the whole run.
    return kSchema;
}

const SettingField* FindSetting(std::string_view name)
{
    for (const SettingField& field : kSchema) {
        // The match is exact, including case; WriteValue silently skips a name that is not found.
        if (field.name == name) return &field;
    }
    return nullptr;
}

}  // namespace satlyx::viewer
