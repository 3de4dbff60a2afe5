/*
 * Carries the filter's persistent settings between ISATLYXCapture parameters and the registry,
 * with one table deciding names, formats and order for both directions. LoadSettings prefers the
 * user's key and turns to the property bags of matching filter entries only when that key cannot
 * be opened; either source reaches ApplySettings as a pair of lookup functions. SaveSettings
 * writes to the user's key alone. Both work value by value and report no errors, so one missing or
 * unreadable setting does not stop the others.
 */
#include "capture/filter/win/filter_settings.h"

#include <oaidl.h>
#include <strmif.h>
#include <uuids.h>

#include <cwchar>
#include <functional>
#include <optional>
#include <string>

#include "capture/filter/filter_parameter.h"
#include "capture/filter/win/password_protection.h"
#include "capture/filter/win/text_conversion.h"
#include "capture/framework/win/com_ptr.h"

namespace satlyx::capture::com {
namespace {

using framework::ComPtr;

// Integer is kept as a 32-bit number and Text is converted between ANSI and wide characters.
// ProtectedText goes through ProtectPassword on saving and UnprotectPassword on loading.
enum class StoredKind { Integer, Text, ProtectedText };

struct StoredSetting {
    const wchar_t* name;
    StoredKind kind;
    FilterParameter parameter;
};

// Read and written in this order.
constexpr StoredSetting kStoredSettings[] = {
    {L"StopPlayback", StoredKind::Integer, FilterParameter::StopPlayback},
    {L"SkipPreparation", StoredKind::Integer, FilterParameter::SkipPreparation},
    {L"UDPStreaming", StoredKind::Integer, FilterParameter::UDPStreaming},
    {L"IPAddress", StoredKind::Text, FilterParameter::IPAddress},
    {L"Login", StoredKind::Text, FilterParameter::Login},
    {L"Password", StoredKind::ProtectedText, FilterParameter::Password},
};

constexpr char kEntryName[] = "SATLYX Capture";
constexpr size_t kTextField = 264;

int64_t Code(FilterParameter parameter)
{
    return static_cast<int64_t>(parameter);
}

// Owns one VARIANT and clears it at scope exit, which frees a string that a read put there. It
// cannot be copied, since two owners would free the same string.
class Variant {
   public:
    Variant() { VariantInit(&value_); }
    ~Variant() { VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* Ptr() { return &value_; }
    VARIANT& Get() { return value_; }

   private:
    VARIANT value_;
};

std::optional<std::wstring> ReadText(IPropertyBag& bag, const wchar_t* name)
{
    Variant value;
    value.Get().vt = VT_BSTR;
    if (FAILED(bag.Read(name, value.Ptr(), nullptr)) || value.Get().vt != VT_BSTR)
        return std::nullopt;
    // A null BSTR is a valid empty string, so it yields an empty text and not nullopt. The
    // characters are copied out before value frees them.
    const BSTR text = value.Get().bstrVal;
    return std::wstring(text ? text : L"", text ? SysStringLen(text) : 0);
}

std::optional<int32_t> ReadInteger(IPropertyBag& bag, const wchar_t* name)
{
    Variant value;
    value.Get().vt = VT_I4;
    if (FAILED(bag.Read(name, value.Ptr(), nullptr))) return std::nullopt;
    // Converts in place, so a bag that answers with another type still counts if that can be read
    // as a number: the string "1" becomes 1.
    if (FAILED(VariantChangeType(value.Ptr(), value.Ptr(), 0, VT_I4))) return std::nullopt;
    return static_cast<int32_t>(value.Get().lVal);
}

// Calls visit with the property bag of every legacy-category entry named "SATLYX Capture".
void ForEachSettingsEntry(const std::function<void(IPropertyBag&)>& visit)
{
    // A failure here, such as COM not being initialised on this thread, ends the search quietly
    // and visit is never called.
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, devices.ReceiveVoid())))
        return;
    ComPtr<IEnumMoniker> entries;
    // S_FALSE means an empty category and no enumerator.
    if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, entries.Receive(), 0) !=
            S_OK ||
        !entries)
        return;
    entries->Reset();
    ComPtr<IMoniker> entry;
    while (entries->Next(1, entry.Receive(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(entry->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid())))
            continue;
        const auto name = ReadText(*bag.Get(), L"FriendlyName");
        if (!name || WideToAnsi(*name) != kEntryName) continue;
        visit(*bag.Get());
    }
}

// Where the settings live: the user's own key. An ordinary user cannot write the machine-wide
// category entry, and the 32- and 64-bit filters share this key.
constexpr wchar_t kUserKey[] = L"Software\\SATLYX Capture";

// Owns the registry handle. Test it with operator bool before use, since the read and write
// methods pass key_ on unchecked.
class UserKey {
   public:
    // Opens the key for reading, or creates it for writing.
    UserKey(bool create)
    {
        // Each mode asks only for the right it needs: a key made with create can set values but
        // not query them, and the other way round. RegCreateKeyExW also opens a key that already
        // exists.
        const LONG rc = create ? RegCreateKeyExW(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0,
                                                 KEY_SET_VALUE, nullptr, &key_, nullptr)
                               : RegOpenKeyExW(HKEY_CURRENT_USER, kUserKey, 0, KEY_QUERY_VALUE,
                                               &key_);
        if (rc != ERROR_SUCCESS) key_ = nullptr;
    }
    ~UserKey()
    {
        if (key_) RegCloseKey(key_);
    }
    UserKey(const UserKey&) = delete;
    UserKey& operator=(const UserKey&) = delete;
    explicit operator bool() const { return key_ != nullptr; }

    std::optional<std::wstring> Text(const wchar_t* name) const
    {
        // A sealed password is longer than the texts; anything beyond this is not ours.
        constexpr DWORD kMaxBytes = 16384;
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ || size > kMaxBytes)
            return std::nullopt;
        // Registry strings may lack a terminator, so one extra zero character is added. "abc"
        // written by SetText takes 8 bytes: the buffer gets 8 / 2 + 1 = 5 characters, and the
        // resize below cuts at the first zero, leaving 3.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        // A value that has grown since the size query no longer fits and gives nullopt, not a
        // truncated text.
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return std::nullopt;
        text.resize(wcsnlen(text.c_str(), size / sizeof(wchar_t)));
        return text;
    }
    std::optional<int32_t> Integer(const wchar_t* name) const
    {
        DWORD number = 0;
        DWORD type = 0;
        DWORD size = sizeof number;
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&number),
                             &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return static_cast<int32_t>(number);
    }
    void SetText(const wchar_t* name, const std::wstring& text) const
    {
        // The size of REG_SZ data includes the terminator, hence the + 1 before scaling to bytes.
        RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    void SetInteger(const wchar_t* name, int32_t number) const
    {
        // The bits are kept, so -1 is stored as 0xFFFFFFFF and Integer turns it back into -1.
        const DWORD value = static_cast<DWORD>(number);
        RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }

   private:
    HKEY key_ = nullptr;
};

// Applies the stored values that `integer` and `text` find.
void ApplySettings(ISATLYXCapture& filter,
                   const std::function<std::optional<int32_t>(const wchar_t*)>& integer,
                   const std::function<std::optional<std::wstring>(const wchar_t*)>& text)
{
    for (const StoredSetting& setting : kStoredSettings) {
        if (setting.kind == StoredKind::Integer) {
            if (const auto number = integer(setting.name))
                filter.SetParameter(Code(setting.parameter), *number);
            continue;
        }
        const auto stored = text(setting.name);
        // An absent value leaves the filter's parameter alone, while an empty one is applied.
        if (!stored) continue;
        const std::optional<std::string> value = setting.kind == StoredKind::ProtectedText
                                                     ? UnprotectPassword(*stored)
                                                     : WideToAnsi(*stored);
        if (!value) continue;
        // A named local, because its address passes through SetParameter as an integer and has to
        // stay good until that call returns.
        const std::string cut = value->substr(0, kMaxTextLength);
        filter.SetParameter(Code(setting.parameter), reinterpret_cast<int64_t>(cut.c_str()));
    }
}

}  // namespace

void LoadSettings(ISATLYXCapture& filter)
{
    if (const UserKey key(false); key) {
        ApplySettings(
            filter, [&](const wchar_t* name) { return key.Integer(name); },
            [&](const wchar_t* name) { return key.Text(name); });
        return;
    }
    // Settings of an older version, in the category entry's property bag: read until the first
    // save makes the user's key, which is all that is read from then on.
    ForEachSettingsEntry([&](IPropertyBag& bag) {
        // When several entries match, each is applied in turn, so the last one holding a value
        // wins.
        ApplySettings(
            filter, [&](const wchar_t* name) { return ReadInteger(bag, name); },
            [&](const wchar_t* name) { return ReadText(bag, name); });
    });
}

void SaveSettings(ISATLYXCapture& filter)
{
    const UserKey key(true);
    if (!key) return;
    for (const StoredSetting& setting : kStoredSettings) {
        if (setting.kind == StoredKind::Integer) {
            int64_t number = 0;
            // The filter writes a 64-bit number, of which the low 32 bits are stored. If it
            // refuses the parameter, the value saved earlier stays.
            if (SUCCEEDED(filter.GetParameter(Code(setting.parameter), &number, nullptr)))
                key.SetInteger(setting.name, static_cast<int32_t>(number));
            continue;
        }
        char text[kTextField] = {};
        if (FAILED(filter.GetParameter(Code(setting.parameter), text, nullptr))) continue;
        text[kTextField - 1] = '\0';
        if (setting.kind == StoredKind::ProtectedText) {
            // Without protection the password is not stored at all, never in the clear.
            if (const auto sealed = ProtectPassword(text)) key.SetText(setting.name, *sealed);
            SecureZeroMemory(text, sizeof text);
            continue;
        }
        key.SetText(setting.name, AnsiToWide(text));
    }
}

}  // namespace satlyx::capture::com
