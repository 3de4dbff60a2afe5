/*
 * Moves the filter's settings between ISATLYXCapture and the dialog's controls. OnConnect has to
 * supply the interface first; the two tables then drive both directions, with WM_INITDIALOG
 * filling each listed control through GetParameter and WM_DESTROY handing each one back through
 * SetParameter. While no filter is connected both directions do nothing, so the controls stay
 * untouched.
 */
#include "capture/filter/win/capture_property_page.h"

#include <new>

#include "capture/filter/filter_parameter.h"
#include "capture/filter/win/resource_ids.h"

namespace satlyx::capture::com {
namespace {

// Bytes in a dialog text buffer, the terminator included, so a field carries at most 263.
constexpr int kTextField = 264;

int64_t Code(FilterParameter parameter)
{
    return static_cast<int64_t>(parameter);
}

struct TextControl {
    int id;
    FilterParameter parameter;
};
constexpr TextControl kTextControls[] = {{IDC_IP_ADDRESS, FilterParameter::IPAddress},
                                         {IDC_LOGIN, FilterParameter::Login},
                                         {IDC_PASSWORD, FilterParameter::Password}};

struct CheckControl {
    int id;
    FilterParameter parameter;
};
constexpr CheckControl kCheckControls[] = {
    {IDC_DISABLE_PLAYBACK, FilterParameter::StopPlayback},
    {IDC_SKIP_PREPARATION, FilterParameter::SkipPreparation}};

}  // namespace

framework::UnknownObject* CapturePropertyPage::CreateInstance(IUnknown* outer, HRESULT* result)
{
    auto* page = new (std::nothrow) CapturePropertyPage(outer);
    if (!page && result) *result = E_OUTOFMEMORY;
    return page;
}

CapturePropertyPage::CapturePropertyPage(IUnknown* outer)
    : PropertyPageBase(outer, IDD_CAPTURE_PROPERTY_PAGE, IDS_CAPTURE_PROPERTY_TITLE)
{
}

HRESULT CapturePropertyPage::OnConnect(IUnknown* object)
{
    if (!object) return E_POINTER;
    // Queried into a local first, so that a failed query leaves filter_ as it was.
    framework::ComPtr<ISATLYXCapture> filter;
    if (FAILED(object->QueryInterface(IID_ISATLYXCapture, filter.ReceiveVoid())))
        return E_NOINTERFACE;
    filter_ = filter;
    return S_OK;
}

HRESULT CapturePropertyPage::OnDisconnect()
{
    if (!filter_) return E_UNEXPECTED;
    filter_.Reset();
    return S_OK;
}

INT_PTR CapturePropertyPage::OnReceiveMessage(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
        case WM_INITDIALOG:
            ShowValues(window);
            return TRUE;
        // A parent window gets WM_DESTROY before its children are destroyed, so the controls can
        // still be read here.
        case WM_DESTROY:
            TakeValues(window);
            return TRUE;
        case WM_COMMAND:
            return TRUE;
        default:
            return FALSE;
    }
}

void CapturePropertyPage::ShowValues(HWND window)
{
    if (!filter_) return;
    for (const CheckControl& check : kCheckControls) {
        // Starts at 0 so that a parameter that writes nothing shows as unchecked; only exactly 1
        // ticks the box.
        int64_t value = 0;
        filter_->GetParameter(Code(check.parameter), &value, nullptr);
        CheckDlgButton(window, check.id, value == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    for (const TextControl& control : kTextControls) {
        char text[kTextField] = {};
        filter_->GetParameter(Code(control.parameter), text, nullptr);
        text[kTextField - 1] = '\0';
        SetDlgItemTextA(window, control.id, text);
        SecureZeroMemory(text, sizeof text);
    }
}

void CapturePropertyPage::TakeValues(HWND window)
{
    if (!filter_) return;
    for (const CheckControl& check : kCheckControls) {
        const int64_t value = IsDlgButtonChecked(window, check.id) == BST_CHECKED ? 1 : 0;
        filter_->SetParameter(Code(check.parameter), value);
    }
    for (const TextControl& control : kTextControls) {
        char text[kTextField] = {};
        GetDlgItemTextA(window, control.id, text, kTextField);
        // The buffer's address travels as the integer value and is good for this call only: the
        // next line wipes the text, which may be the password.
        filter_->SetParameter(Code(control.parameter), reinterpret_cast<int64_t>(text));
        SecureZeroMemory(text, sizeof text);
    }
}

}  // namespace satlyx::capture::com
