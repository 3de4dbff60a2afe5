#include "capture/filter/win/filter_settings.h"

#include <oaidl.h>
#include <strmif.h>
#include <uuids.h>

#include <functional>
#include <string>

#include "capture/filter/filter_parameter.h"
#include "capture/filter/win/password_protection.h"
#include "capture/filter/win/text_conversion.h"
#include "capture/framework/win/com_ptr.h"

namespace satlyx::capture::com {
namespace {

using framework::ComPtr;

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
    const BSTR text = value.Get().bstrVal;
    return std::wstring(text ? text : L"", text ? SysStringLen(text) : 0);
}

std::optional<int32_t> ReadInteger(IPropertyBag& bag, const wchar_t* name)
{
    Variant value;
    value.Get().vt = VT_I4;
    if (FAILED(bag.Read(name, value.Ptr(), nullptr))) return std::nullopt;
    if (FAILED(VariantChangeType(value.Ptr(), value.Ptr(), 0, VT_I4))) return std::nullopt;
    return static_cast<int32_t>(value.Get().lVal);
}

void WriteText(IPropertyBag& bag, const wchar_t* name, const std::wstring& text)
{
    Variant value;
    value.Get().vt = VT_BSTR;
    value.Get().bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (value.Get().bstrVal) bag.Write(name, value.Ptr());
}

void WriteInteger(IPropertyBag& bag, const wchar_t* name, int32_t number)
{
    Variant value;
    value.Get().vt = VT_I4;
    value.Get().lVal = number;
    bag.Write(name, value.Ptr());
}

// Calls visit with the property bag of every legacy-category entry named "SATLYX Capture".
void ForEachSettingsEntry(const std::function<void(IPropertyBag&)>& visit)
{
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

}  // namespace

void LoadSettings(ISATLYXCapture& filter)
{
    ForEachSettingsEntry([&](IPropertyBag& bag) {
        for (const StoredSetting& setting : kStoredSettings) {
            if (setting.kind == StoredKind::Integer) {
                if (const auto number = ReadInteger(bag, setting.name))
                    filter.SetParameter(Code(setting.parameter), *number);
                continue;
            }
            const auto stored = ReadText(bag, setting.name);
            if (!stored) continue;
            const std::optional<std::string> text = setting.kind == StoredKind::ProtectedText
                                                        ? UnprotectPassword(*stored)
                                                        : WideToAnsi(*stored);
            if (!text) continue;
            const std::string value = text->substr(0, kMaxTextLength);
            filter.SetParameter(Code(setting.parameter), reinterpret_cast<int64_t>(value.c_str()));
        }
    });
}

void SaveSettings(ISATLYXCapture& filter)
{
    ForEachSettingsEntry([&](IPropertyBag& bag) {
        for (const StoredSetting& setting : kStoredSettings) {
            if (setting.kind == StoredKind::Integer) {
                int64_t number = 0;
                if (SUCCEEDED(filter.GetParameter(Code(setting.parameter), &number, nullptr)))
                    WriteInteger(bag, setting.name, static_cast<int32_t>(number));
                continue;
            }
            char text[kTextField] = {};
            if (FAILED(filter.GetParameter(Code(setting.parameter), text, nullptr))) continue;
            text[kTextField - 1] = '\0';
            if (setting.kind == StoredKind::ProtectedText) {
                // Without protection the password is not stored at all, never in the clear.
                if (const auto sealed = ProtectPassword(text))
                    WriteText(bag, setting.name, *sealed);
                SecureZeroMemory(text, sizeof text);
                continue;
            }
            WriteText(bag, setting.name, AnsiToWide(text));
        }
    });
}

}  // namespace satlyx::capture::com
