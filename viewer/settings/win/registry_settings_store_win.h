/*
 * Holds the handle of one open registry key and closes it on destruction; OpenOrCreate must
 * succeed before Read or Write can do anything.
 */
#pragma once
// The settings store on the per-user registry: one key, opened once and held for the whole run.

#include <windows.h>

#include <string>

#include "viewer/settings/settings_store.h"

namespace satlyx::viewer {

inline constexpr char kSettingsKeyPath[] = "Software\\Corvanex\\Vistrel";

class RegistrySettingsStore : public SettingsStore {
   public:
    explicit RegistrySettingsStore(HKEY root = HKEY_CURRENT_USER,
                                   std::string path = kSettingsKeyPath)
        : root_(root), path_(std::move(path))
    {
    }
    ~RegistrySettingsStore() override;
    // Not copyable, since two objects would close the same handle.
    RegistrySettingsStore(const RegistrySettingsStore&) = delete;
    RegistrySettingsStore& operator=(const RegistrySettingsStore&) = delete;

    KeyOpenResult OpenOrCreate() override;
    std::optional<StoredValue> Read(std::string_view name, size_t maxBytes) override;
    bool Write(std::string_view name, ValueType type, std::span<const uint8_t> bytes) override;
    bool DeleteKey() override;

   private:
    HKEY root_;
    std::string path_;
    // Null until OpenOrCreate succeeds, and again after it fails; root_ is borrowed and not closed
    // here.
    HKEY key_ = nullptr;
};

}  // namespace satlyx::viewer
