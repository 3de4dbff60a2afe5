/*
 * Seals a password with the platform's per-user data protection and turns the sealed bytes into
 * marked base64 text, and does the reverse on the way back. Both directions build the same entropy
 * blob, and the marker decides whether a stored text is opened or merely converted. A failing
 * platform call gives an empty optional, so callers can tell it from an empty password.
 */
#include "capture/filter/win/password_protection.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <vector>

#include "capture/filter/win/text_conversion.h"

namespace satlyx::capture::com {
namespace {

// Ties the sealed value to this use, so another program's blob is not accepted by mistake.
constexpr char kEntropy[] = "SATLYX Capture password";

// The length leaves out the literal's closing null. Sealing and opening must pass identical bytes,
// so changing the text makes values already stored impossible to open.
DATA_BLOB EntropyBlob()
{
    return {static_cast<DWORD>(sizeof kEntropy - 1),
            reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy))};
}

}  // namespace

std::optional<std::wstring> ProtectPassword(std::string_view password)
{
    DATA_BLOB plain{static_cast<DWORD>(password.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB sealed{};
    if (!CryptProtectData(&plain, L"SATLYX Capture", &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &sealed))
        return std::nullopt;

    // The first call counts the closing null in length, the second does not, so the resize drops
    // it: 3 sealed bytes would give 5, then 4 characters.
    DWORD length = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    std::optional<std::wstring> text;
    if (CryptBinaryToStringW(sealed.pbData, sealed.cbData, flags, nullptr, &length)) {
        std::wstring encoded(length, L'\0');
        if (CryptBinaryToStringW(sealed.pbData, sealed.cbData, flags, encoded.data(), &length)) {
            encoded.resize(length);
            text = std::wstring(kProtectedPasswordMarker) + encoded;
        }
    }
    LocalFree(sealed.pbData);
    return text;
}

std::optional<std::string> UnprotectPassword(std::wstring_view stored)
{
    // An unmarked value goes through WideToAnsi and is therefore cut to its default limit; an
    // opened one keeps its full length.
    if (!stored.starts_with(kProtectedPasswordMarker)) return WideToAnsi(stored);
    // A length of 0 makes the decoder read up to a null, which a view does not guarantee, hence
    // the owned string.
    const std::wstring encoded(stored.substr(kProtectedPasswordMarker.size()));

    DWORD length = 0;
    if (!CryptStringToBinaryW(encoded.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &length, nullptr,
                              nullptr))
        return std::nullopt;
    std::vector<BYTE> bytes(length);
    if (!CryptStringToBinaryW(encoded.c_str(), 0, CRYPT_STRING_BASE64, bytes.data(), &length,
                              nullptr, nullptr))
        return std::nullopt;

    DATA_BLOB sealed{length, bytes.data()};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB plain{};
    if (!CryptUnprotectData(&sealed, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &plain))
        return std::nullopt;
    std::string password(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
    // Wiped before it is freed, so the clear password does not linger in the heap block.
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    return password;
}

}  // namespace satlyx::capture::com
