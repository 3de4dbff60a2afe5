/*
 * Implements a property page on a Win32 dialog. The host supplies a site and one object, then
 * Activate creates the dialog, whose messages reach the page through DialogProcedure and
 * OnReceiveMessage. An edit reported with SetDirty notifies the site, and Apply hands the change
 * to OnApplyChanges and clears the flag on success. Deactivate destroys the window but does not
 * itself touch the site, the object state or the dirty flag, so the page can be activated again.
 */
#include "capture/framework/win/property_page_base.h"

#include <cstring>
#include <cwchar>

#include "capture/framework/win/module.h"

namespace satlyx::framework {
namespace {

INT_PTR CALLBACK MeasuringProcedure(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

}  // namespace

PropertyPageBase::PropertyPageBase(IUnknown* outer, int dialogId, int titleId)
    : UnknownObject(outer), dialogId_(dialogId), titleId_(titleId)
{
}

PropertyPageBase::~PropertyPageBase()
{
    if (window_) DestroyWindow(window_);
}

HRESULT PropertyPageBase::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), object);
    return UnknownObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* site)
{
    // A site can be set only when there is none and cleared only when there is one; swapping takes
    // a null call in between.
    if (site) {
        if (site_) return E_UNEXPECTED;
        site_ = ComPtr<IPropertyPageSite>(site);
        return S_OK;
    }
    if (!site_) return E_UNEXPECTED;
    site_.Reset();
    return S_OK;
}

HRESULT PropertyPageBase::Activate(HWND parent, LPCRECT rect, BOOL)
{
    if (!rect) return E_POINTER;
    if (window_) return E_UNEXPECTED;
    // The dialog procedure learns its page from the creation parameter.
    const HWND window =
        CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(dialogId_), parent,
                           &PropertyPageBase::DialogProcedure, reinterpret_cast<LPARAM>(this));
    if (!window) return E_OUTOFMEMORY;
    window_ = window;
    // Runs before the page is moved and shown, so controls can be filled first.
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

HRESULT PropertyPageBase::Deactivate()
{
    if (!window_) return E_UNEXPECTED;
    const HRESULT hr = OnDeactivate();
    // A failing OnDeactivate keeps the dialog open and the page active.
    if (FAILED(hr)) return hr;
    // Destroying the dialog lets the page take its values in its destroy message.
    const HWND window = window_;
    DestroyWindow(window);
    // Cleared last, so Window() still works while the destroy message is handled.
    window_ = nullptr;
    return S_OK;
}

HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) return E_POINTER;
    wchar_t title[256] = L"";
    // A missing string leaves the title empty, which still yields a valid copy holding just the
    // terminator.
    LoadStringW(ModuleInstance(), static_cast<UINT>(titleId_), title, 256);
    // Counts bytes with the terminator: a five-letter title takes (5 + 1) * 2 = 12.
    const size_t bytes = (std::wcslen(title) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, title, bytes);
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = copy;
    info->size = DialogSize();
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

SIZE PropertyPageBase::DialogSize() const
{
    SIZE size{0, 0};
    // Measured on a hidden copy whose procedure ignores every message, so the page's own
    // handler (which writes values back on destroy) does not run.
    const HWND probe = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(dialogId_),
                                          GetDesktopWindow(), MeasuringProcedure, 0);
    if (probe) {
        RECT rect;
        GetWindowRect(probe, &rect);
        // The rectangle is in screen coordinates, so the size is the difference: left 100 and
        // right 420 give a width of 320.
        size = {rect.right - rect.left, rect.bottom - rect.top};
        DestroyWindow(probe);
    }
    return size;
}

HRESULT PropertyPageBase::SetObjects(ULONG count, IUnknown** objects)
{
    // One object binds the page and zero unbinds it; editing several at once is refused.
    if (count == 1) {
        if (!objects || !objects[0]) return E_POINTER;
        objectSet_ = true;
        return OnConnect(objects[0]);
    }
    if (count == 0) {
        objectSet_ = false;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT PropertyPageBase::Show(UINT command)
{
    if (!window_) return E_UNEXPECTED;
    if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
    ShowWindow(window_, static_cast<int>(command));
    InvalidateRect(window_, nullptr, TRUE);
    return S_OK;
}

HRESULT PropertyPageBase::Move(LPCRECT rect)
{
    if (!rect) return E_POINTER;
    if (!window_) return E_UNEXPECTED;
    MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
}

HRESULT PropertyPageBase::IsPageDirty()
{
    return dirty_ ? S_OK : S_FALSE;
}

HRESULT PropertyPageBase::Apply()
{
    if (!objectSet_ || !site_) return E_UNEXPECTED;
    if (!dirty_) return S_OK;
    const HRESULT hr = OnApplyChanges();
    // After a failure the page stays dirty, so Apply can be tried again.
    if (SUCCEEDED(hr)) dirty_ = false;
    return hr;
}

HRESULT PropertyPageBase::Help(LPCOLESTR)
{
    return E_NOTIMPL;
}

HRESULT PropertyPageBase::TranslateAccelerator(MSG*)
{
    return E_NOTIMPL;
}

void PropertyPageBase::SetDirty(bool dirty)
{
    dirty_ = dirty;
    // Setting the flag notifies the site even if it was set before; clearing it is silent.
    if (dirty && site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR PropertyPageBase::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

INT_PTR CALLBACK PropertyPageBase::DialogProcedure(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam)
{
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    auto* page = reinterpret_cast<PropertyPageBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG has stored the pointer.
    if (!page) return FALSE;
    // Set here because CreateDialogParamW has not returned yet, and the handler may already need
    // Window().
    if (message == WM_INITDIALOG) page->window_ = window;
    return page->OnReceiveMessage(window, message, wParam, lParam);
}

}  // namespace satlyx::framework
