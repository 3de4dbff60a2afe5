#pragma once
// The filter's settings page: receiver address, telnet login and password and the two
// preparation switches, read from the filter when the dialog opens and written back when it
// goes away.

#include "capture/filter/win/satlyx_capture_interface.h"
#include "capture/framework/win/property_page_base.h"

namespace satlyx::capture::com {

class CapturePropertyPage : public framework::PropertyPageBase {
   public:
    static framework::UnknownObject* CreateInstance(IUnknown* outer, HRESULT* result);

    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

   protected:
    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnDeactivate() override { return S_OK; }
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

   private:
    explicit CapturePropertyPage(IUnknown* outer);

    void ShowValues(HWND window);
    void TakeValues(HWND window);

    framework::ComPtr<ISATLYXCapture> filter_;
};

}  // namespace satlyx::capture::com
