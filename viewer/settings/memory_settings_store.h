#pragma once
// Settings store and password protection for platforms without a registry, and for tests: values
// are held in memory with their registry types and byte counts.

#include <map>
#include <string>

#include "viewer/settings/settings_store.h"

namespace satlyx::viewer {

class MemorySettingsStore : public SettingsStore {
   public:
    KeyOpenResult OpenOrCreate() override;
    std::optional<StoredValue> Read(std::string_view name, size_t maxBytes) override;
    bool Write(std::string_view name, ValueType type, std::span<const uint8_t> bytes) override;
    bool DeleteKey() override;

    bool KeyExists() const { return keyExists_; }
    const std::map<std::string, StoredValue>& Values() const { return values_; }
    // Plants a value as an older version or another program might have left it.
    void Plant(std::string_view name, ValueType type, std::span<const uint8_t> bytes);
    // Every write in order, to check sequences.
    const std::vector<std::string>& WriteLog() const { return writeLog_; }
    void ClearWriteLog() { writeLog_.clear(); }
    // Makes the key impossible to open or create, as with a locked-down registry.
    void FailOpening(bool fail) { failOpening_ = fail; }

   private:
    bool keyExists_ = false;
    bool failOpening_ = false;
    bool open_ = false;
    std::map<std::string, StoredValue> values_;
    std::vector<std::string> writeLog_;
};

// A reversible stand-in for the platform's data protection: the stored bytes are visibly not the
// plain text and carry a marker, so a tampered or foreign blob is refused.
class TestPasswordProtector : public PasswordProtector {
   public:
    std::optional<std::vector<uint8_t>> Protect(std::span<const uint8_t> plain) const override;
    std::optional<std::vector<uint8_t>> Unprotect(
        std::span<const uint8_t> protectedBytes) const override;
};

}  // namespace satlyx::viewer
