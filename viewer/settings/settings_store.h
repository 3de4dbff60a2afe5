#pragma once
// The platform services behind the settings: a key of named, typed values (the registry on
// Windows, memory elsewhere) and the per-user protection of the stored password.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace satlyx::viewer {

// The stored value types, numbered as the registry numbers them.
enum class ValueType : uint32_t {
    String = 1,  // REG_SZ
    Binary = 3,  // REG_BINARY
    Dword = 4,   // REG_DWORD
};

struct StoredValue {
    ValueType type = ValueType::String;
    std::vector<uint8_t> bytes;
};

enum class KeyOpenResult { Existed, Created, Failed };

class SettingsStore {
   public:
    virtual ~SettingsStore() = default;
    // Opens the settings key, creating it when missing; the key stays open until the store goes.
    virtual KeyOpenResult OpenOrCreate() = 0;
    // The value when it exists and holds at most maxBytes bytes; its type is reported, not checked.
    virtual std::optional<StoredValue> Read(std::string_view name, size_t maxBytes) = 0;
    virtual bool Write(std::string_view name, ValueType type, std::span<const uint8_t> bytes) = 0;
    // Deletes the whole settings key (only the viewer's own key, never its parent).
    virtual bool DeleteKey() = 0;
};

class PasswordProtector {
   public:
    virtual ~PasswordProtector() = default;
    // The protected form of the plain bytes, readable only by the same user; nullopt on failure.
    virtual std::optional<std::vector<uint8_t>> Protect(std::span<const uint8_t> plain) const = 0;
    virtual std::optional<std::vector<uint8_t>> Unprotect(
        std::span<const uint8_t> protectedBytes) const = 0;
};

}  // namespace satlyx::viewer
