#pragma once
// One table drives reading, writing and the defaults of every stored setting: its value name,
// stored kind and byte count, default, and where it lives in ViewerSettings. The table's order is
// the order of the read-all and write-all sequences.

#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/settings/viewer_settings.h"

namespace satlyx::viewer {

enum class SettingKind {
    Text,      // REG_SZ, written with its full field size; read texts always end with a zero
    Flag,      // REG_SZ of 4 bytes, "Yes" or "No"; read as the raw 4 bytes
    Number,    // REG_DWORD, 4 bytes little-endian
    Password,  // the per-user protected form (REG_BINARY); a plain REG_SZ is still read
};

struct SettingField {
    std::string_view name;
    SettingKind kind;
    uint32_t size;  // bytes stored for texts and numbers; the in-memory room for the password
    std::string_view defaultText;
    uint32_t defaultNumber;  // signed values in their two's-complement form
    std::span<char> (*text)(ViewerSettings&);
    std::span<const char> (*constText)(const ViewerSettings&);
    uint32_t (*getNumber)(const ViewerSettings&);
    void (*setNumber)(ViewerSettings&, uint32_t);

    void ApplyDefault(ViewerSettings& settings) const;
};

// Every stored setting, in read and write order.
std::span<const SettingField> SettingsSchema();
// The field with this value name, or null.
const SettingField* FindSetting(std::string_view name);

// The default receiver address (a LAN address; changed in the settings dialog).
inline constexpr std::string_view kDefaultReceiverAddress = "192.168.0.100";
inline constexpr std::string_view kDefaultUsername = "root";
inline constexpr std::string_view kDefaultPassword = "quenlaft";

}  // namespace satlyx::viewer
