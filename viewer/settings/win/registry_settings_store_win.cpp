/*
 * Reads and writes typed raw values under one registry key through the ANSI registry functions.
 * OpenOrCreate has to succeed first: it fills key_, which Read and Write use and the destructor
 * closes; without it they return nullopt or false. DeleteKey works from the root and the path
 * instead, so it needs no open handle.
 */
#include "viewer/settings/win/registry_settings_store_win.h"

#include <vector>

namespace satlyx::viewer {

RegistrySettingsStore::~RegistrySettingsStore()
{
    if (key_) ::RegCloseKey(key_);
}

KeyOpenResult RegistrySettingsStore::OpenOrCreate()
{
    // A second call would otherwise overwrite the open handle and leak it.
    if (key_) {
        ::RegCloseKey(key_);
        key_ = nullptr;
    }
    DWORD disposition = 0;
    LONG status = ::RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_READ | KEY_WRITE, nullptr, &key_, &disposition);
    if (status != ERROR_SUCCESS) {
        key_ = nullptr;
        return KeyOpenResult::Failed;
    }
    return disposition == REG_OPENED_EXISTING_KEY ? KeyOpenResult::Existed : KeyOpenResult::Created;
}

std::optional<StoredValue> RegistrySettingsStore::Read(std::string_view name, size_t maxBytes)
{
    if (!key_) return std::nullopt;
    // The view need not end in a null character, which the registry call relies on.
    std::string valueName(name);
    std::vector<uint8_t> buffer(maxBytes);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size());
    // A value larger than the field fails with ERROR_MORE_DATA and leaves the field alone.
    LONG status = ::RegQueryValueExA(key_, valueName.c_str(), nullptr, &type, buffer.data(), &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // size now holds the stored length, which may be shorter than maxBytes.
    buffer.resize(size);
    return StoredValue{static_cast<ValueType>(type), std::move(buffer)};
}

bool RegistrySettingsStore::Write(std::string_view name, ValueType type,
                                  std::span<const uint8_t> bytes)
{
    if (!key_) return false;
    std::string valueName(name);
    return ::RegSetValueExA(key_, valueName.c_str(), 0, static_cast<DWORD>(type), bytes.data(),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool RegistrySettingsStore::DeleteKey()
{
    return ::RegDeleteKeyA(root_, path_.c_str()) == ERROR_SUCCESS;
}

}  // namespace satlyx::viewer
