#include "viewer/settings/settings_persistence.h"

#include <algorithm>
#include <string>

#include "common/bytes/byte_order.h"
#include "viewer/settings/settings_schema.h"

namespace satlyx::viewer {

namespace {

// Values are read into a cleared field. Texts always end with a zero byte, so a value that fills
// its whole field is cut by one character rather than left unterminated; flags keep their raw
// bytes because only an exact "Yes" with its zero byte turns them on.
void StoreText(std::span<char> field, std::span<const uint8_t> bytes, bool terminate = true)
{
    std::fill(field.begin(), field.end(), '\0');
    size_t count = std::min(bytes.size(), terminate ? field.size() - 1 : field.size());
    std::copy_n(bytes.begin(), count, field.begin());
}

std::span<const uint8_t> AsBytes(std::span<const char> text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::span<const uint8_t> TextBytes(std::span<const char> field)
{
    size_t length = std::find(field.begin(), field.end(), '\0') - field.begin();
    return AsBytes(field.first(length));
}

}  // namespace

bool SettingsPersistence::LoadOrCreate(ViewerSettings& settings)
{
    switch (store_.OpenOrCreate()) {
        case KeyOpenResult::Existed:
            ReadAll(settings);
            return true;
        case KeyOpenResult::Created:
            WriteAll(settings);
            return false;
        case KeyOpenResult::Failed:
            break;
    }
    return false;
}

void SettingsPersistence::ReadAll(ViewerSettings& settings)
{
    foundPlainPassword_ = false;
    for (const SettingField& field : SettingsSchema()) {
        if (field.kind == SettingKind::Number) {
            auto value = store_.Read(field.name, 4);
            if (!value) continue;
            // A shorter value overwrites only its own bytes, as a registry read into the field.
            uint8_t bytes[4];
            PutUInt32LE(bytes, field.getNumber(settings));
            std::copy(value->bytes.begin(), value->bytes.end(), bytes);
            field.setNumber(settings, GetUInt32LE(bytes));
        } else if (field.kind == SettingKind::Text || field.kind == SettingKind::Flag) {
            if (auto value = store_.Read(field.name, field.size)) {
                StoreText(field.text(settings), value->bytes, field.kind == SettingKind::Text);
            }
        } else {
            auto value = store_.Read(field.name, kMaxProtectedPasswordBytes);
            if (!value) continue;
            if (value->type == ValueType::Binary) {
                if (auto plain = protector_.Unprotect(value->bytes)) {
                    StoreText(field.text(settings), *plain);
                }
            } else if (value->type == ValueType::String && value->bytes.size() <= field.size) {
                StoreText(field.text(settings), value->bytes);
                foundPlainPassword_ = true;
            }
        }
    }
    DeriveSettings(settings);
    // A password found in the clear does not stay there.
    if (foundPlainPassword_) WriteValue(settings, "Password");
}

void SettingsPersistence::WriteAll(const ViewerSettings& settings)
{
    for (const SettingField& field : SettingsSchema()) WriteValue(settings, field.name);
}

void SettingsPersistence::Write(const ViewerSettings& settings,
                                std::span<const std::string_view> names)
{
    for (std::string_view name : names) WriteValue(settings, name);
}

void SettingsPersistence::WriteFavorite(const ViewerSettings& settings, int position)
{
    if (position < 1 || position > kFavoriteCount) return;
    std::string number = std::to_string(position);
    WriteValue(settings, "FavoriteData" + number);
    WriteValue(settings, "FavoriteName" + number);
}

void SettingsPersistence::WriteValue(const ViewerSettings& settings, std::string_view name)
{
    const SettingField* field = FindSetting(name);
    if (!field) return;
    switch (field->kind) {
        case SettingKind::Number: {
            uint8_t bytes[4];
            PutUInt32LE(bytes, field->getNumber(settings));
            store_.Write(field->name, ValueType::Dword, bytes);
            break;
        }
        case SettingKind::Text:
        case SettingKind::Flag:
            store_.Write(field->name, ValueType::String, AsBytes(field->constText(settings)));
            break;
        case SettingKind::Password:
            // Never stored in the clear: when protection fails the stored value stays as it was.
            if (auto protectedBytes = protector_.Protect(TextBytes(field->constText(settings)))) {
                store_.Write(field->name, ValueType::Binary, *protectedBytes);
            }
            break;
    }
}

}  // namespace satlyx::viewer
