/*
 * Keeps named, typed values in a map and models a registry key with two flags, one for existing
 * and one for being open. Reads and writes need both flags, so OpenOrCreate has to come first, and
 * DeleteKey clears both along with the values. The password protector is independent of the store.
 */
#include "viewer/settings/memory_settings_store.h"

#include <algorithm>

namespace satlyx::viewer {

namespace {

constexpr uint8_t kMarker[] = {'P', 'R', 'O', 'T'};
constexpr uint8_t kMask = 0x5A;

}  // namespace

KeyOpenResult MemorySettingsStore::OpenOrCreate()
{
    if (failOpening_) return KeyOpenResult::Failed;
    open_ = true;
    if (keyExists_) return KeyOpenResult::Existed;
    keyExists_ = true;
    return KeyOpenResult::Created;
}

std::optional<StoredValue> MemorySettingsStore::Read(std::string_view name, size_t maxBytes)
{
    if (!open_ || !keyExists_) return std::nullopt;
    auto found = values_.find(std::string(name));
    // An oversized value is refused whole, not cut: with maxBytes 4, a stored value of 5 bytes
    // reads as absent.
    if (found == values_.end() || found->second.bytes.size() > maxBytes) return std::nullopt;
    return found->second;
}

bool MemorySettingsStore::Write(std::string_view name, ValueType type,
                                std::span<const uint8_t> bytes)
{
    if (!open_ || !keyExists_) return false;
    values_[std::string(name)] = StoredValue{type, {bytes.begin(), bytes.end()}};
    writeLog_.emplace_back(name);
    return true;
}

bool MemorySettingsStore::DeleteKey()
{
    if (!keyExists_) return false;
    keyExists_ = false;
    open_ = false;
    values_.clear();
    return true;
}

void MemorySettingsStore::Plant(std::string_view name, ValueType type,
                                std::span<const uint8_t> bytes)
{
    // Only existence is set, so Read finds nothing until OpenOrCreate, which then reports Existed.
    // The write log is left alone.
    keyExists_ = true;
    values_[std::string(name)] = StoredValue{type, {bytes.begin(), bytes.end()}};
}

std::optional<std::vector<uint8_t>> TestPasswordProtector::Protect(
    std::span<const uint8_t> plain) const
{
    std::vector<uint8_t> result(std::begin(kMarker), std::end(kMarker));
    for (uint8_t byte : plain) result.push_back(static_cast<uint8_t>(byte ^ kMask));
    return result;
}

std::optional<std::vector<uint8_t>> TestPasswordProtector::Unprotect(
    std::span<const uint8_t> protectedBytes) const
{
    // The size is tested first because std::equal would otherwise read past a shorter span.
    if (protectedBytes.size() < sizeof kMarker ||
        !std::equal(std::begin(kMarker), std::end(kMarker), protectedBytes.begin())) {
        return std::nullopt;
    }
    std::vector<uint8_t> result;
    for (uint8_t byte : protectedBytes.subspan(sizeof kMarker)) {
        // The same XOR undoes Protect: 0x41 is stored as 0x1B, and 0x1B ^ 0x5A gives 0x41 again.
        result.push_back(static_cast<uint8_t>(byte ^ kMask));
    }
    return result;
}

}  // namespace satlyx::viewer
