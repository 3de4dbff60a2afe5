/*
 * Splits a page into fixed COM plumbing and overridable hooks. The public methods check state and
 * arguments before they call a hook, and a failure from OnDeactivate or OnApplyChanges holds the
 * page in its current state. SetDirty is how a derived class marks pending changes, because the
 * flag itself is private.
 */
#pragma once
// IPropertyPage around a dialog resource: the page site, activation, showing, moving and
// applying; a derived page binds its dialog to its object in the On... callbacks.

#include <ocidl.h>
#include <windows.h>

#include "capture/framework/win/com_ptr.h"
#include "capture/framework/win/unknown_object.h"

namespace satlyx::framework {

class PropertyPageBase : public UnknownObject, public IPropertyPage {
   public:
    PropertyPageBase(IUnknown* outer, int dialogId, int titleId);
    ~PropertyPageBase() override;

    SATLYX_DELEGATING_UNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDirectory) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

    // Null while the page is not activated.
    HWND Window() const { return window_; }

   protected:
    // The pointer is lent for the call; an override that keeps it must take its own reference.
    virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    // Apply calls this with an object and a site set and the page dirty.
    virtual HRESULT OnApplyChanges() { return S_OK; }
    // The dialog's messages; non-zero when handled.
    virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void SetDirty(bool dirty);

   private:
    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    SIZE DialogSize() const;

    int dialogId_;
    int titleId_;
    // Non-null marks the page as active and makes a second Activate fail.
    HWND window_ = nullptr;
    ComPtr<IPropertyPageSite> site_;
    bool objectSet_ = false;
    bool dirty_ = false;
};

}  // namespace satlyx::framework
