#pragma once
// Reading and writing ViewerSettings through a SettingsStore: the startup read or first-run
// write, the save at exit and the partial writes of the dialogs and keys. Failed reads leave
// defaults, failed writes are silent.

#include <span>
#include <string_view>

#include "viewer/settings/settings_store.h"
#include "viewer/settings/viewer_settings.h"

namespace satlyx::viewer {

// The values the settings dialog writes when confirmed, in order.
inline constexpr std::string_view kSettingsDialogValues[] = {
    "Address",      "Username", "Password", "AlwaysOnTop", "SnapDesktop",
    "DeInterlacer", "QuickEPG", "Priority", "WebPort"};
// The values saved at exit, in order.
inline constexpr std::string_view kExitValues[] = {"StatusBar", "WindowSize", "WindowPosition",
                                                   "Volume"};
// The values the channel dialog writes when it closes.
inline constexpr std::string_view kChannelDialogValues[] = {"CloseAfterZap", "UserBouquets"};

// A stored password may hold at most this many bytes in its protected form.
inline constexpr size_t kMaxProtectedPasswordBytes = 4096;

class SettingsPersistence {
   public:
    SettingsPersistence(SettingsStore& store, const PasswordProtector& protector)
        : store_(store), protector_(protector)
    {
    }

    // Startup: opens or creates the key; reads every value when the key existed, writes every
    // default when it was created. Returns whether the settings existed. When the key can be
    // neither opened nor created, the settings stay at their defaults and false is returned.
    bool LoadOrCreate(ViewerSettings& settings);

    // Every value in schema order into its field, then the flags and size index derived. A
    // password still stored as plain text is rewritten in protected form at once.
    void ReadAll(ViewerSettings& settings);
    void WriteAll(const ViewerSettings& settings);
    void SaveAtExit(const ViewerSettings& settings) { Write(settings, kExitValues); }
    // The named values, in the given order.
    void Write(const ViewerSettings& settings, std::span<const std::string_view> names);
    void Write(const ViewerSettings& settings, std::string_view name)
    {
        WriteValue(settings, name);
    }
    // "FavoriteDataN" and "FavoriteNameN" of one position (1..12), together.
    void WriteFavorite(const ViewerSettings& settings, int position);

    // Whether the last ReadAll found the password in plain text (an older store).
    bool FoundPlainPassword() const { return foundPlainPassword_; }

   private:
    void WriteValue(const ViewerSettings& settings, std::string_view name);

    SettingsStore& store_;
    const PasswordProtector& protector_;
    bool foundPlainPassword_ = false;
};

}  // namespace satlyx::viewer
