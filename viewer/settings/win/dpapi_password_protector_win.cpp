/*
 * Encrypts and decrypts byte strings with the Windows data protection API; both methods call one
 * helper that differs only in direction, and a failed call comes back as nullopt.
 */
#include "viewer/settings/win/dpapi_password_protector_win.h"

#include <wincrypt.h>

namespace satlyx::viewer {

namespace {

std::optional<std::vector<uint8_t>> Transform(std::span<const uint8_t> input, bool protect)
{
    // DATA_BLOB has no const form, hence the cast; both calls only read their input.
    DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE*>(input.data())};
    DATA_BLOB out{0, nullptr};
    BOOL ok = protect ? ::CryptProtectData(&in, L"Vistrel", nullptr, nullptr, nullptr,
                                           CRYPTPROTECT_UI_FORBIDDEN, &out)
                      : ::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                             CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok) return std::nullopt;
    // The API allocates the output and leaves it to the caller to free, so the bytes are copied
    // out before the wipe and LocalFree.
    std::vector<uint8_t> result(out.pbData, out.pbData + out.cbData);
    // The plain side must not linger in freed memory.
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return result;
}

}  // namespace

std::optional<std::vector<uint8_t>> DpapiPasswordProtector::Protect(
    std::span<const uint8_t> plain) const
{
    return Transform(plain, true);
}

std::optional<std::vector<uint8_t>> DpapiPasswordProtector::Unprotect(
    std::span<const uint8_t> protectedBytes) const
{
    return Transform(protectedBytes, false);
}

}  // namespace satlyx::viewer
