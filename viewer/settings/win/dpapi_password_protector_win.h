#pragma once
// Password protection by the platform's per-user data protection (CryptProtectData).

#include <windows.h>

#include "viewer/settings/settings_store.h"

namespace satlyx::viewer {

class DpapiPasswordProtector : public PasswordProtector {
   public:
    std::optional<std::vector<uint8_t>> Protect(std::span<const uint8_t> plain) const override;
    std::optional<std::vector<uint8_t>> Unprotect(
        std::span<const uint8_t> protectedBytes) const override;
};

}  // namespace satlyx::viewer
