// The filter's property page under Wine: connected to the real filter, its dialog shows the
// filter's values and writes them back when it goes away.

#include <gtest/gtest.h>
#include <ocidl.h>
#include <uuids.h>

#include <string>

#include "tests/wine/capture/capture_module_environment.h"
#include "tests/wine/capture/wine_test_support.h"

namespace satlyx::wine_test {
namespace {

// The variable exists only so that the call runs during static initialisation, before main starts
// the tests. GoogleTest owns the environment object and deletes it, so nothing here may free it.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new CaptureModuleEnvironment);

// The frame's side of the page; the page only reports status changes to it.
class PageSite : public IPropertyPageSite {
   public:
    // Hands out the object without counting, which fits the fixed AddRef and Release below.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the site is a plain fixture member: a Release never deletes
    // it. The page must therefore let go of it before the fixture dies.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override
    {
        *locale = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
};

// Gives each test its own page, filter and invisible frame window. The COM pointers are released
// with the fixture after every test, so before the environment's CoUninitialize.
class PropertyPageTest : public testing::Test {
   protected:
    void SetUp() override
    {
        ASSERT_EQ(CoCreateInstance(CLSID_SATLYXCapturePropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IPropertyPage, page.ReceiveVoid()),
                  S_OK);
        filter = CreateCaptureFilter();
        // CreateCaptureFilter drops the HRESULT, so a null pointer is the only sign of failure.
        ASSERT_TRUE(filter);
        ASSERT_EQ(filter->QueryInterface(IID_ISATLYXCapture, capture.ReceiveVoid()), S_OK);
        frame = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a failed assertion in SetUp, when the frame may
        // still be null. Destroying the frame also destroys a dialog left inside it.
        if (frame) DestroyWindow(frame);
    }

    ComPtr<IPropertyPage> page;
    ComPtr<IUnknown> filter;
    ComPtr<ISATLYXCapture> capture;
    PageSite site;
    HWND frame = nullptr;
};

TEST_F(PropertyPageTest, ConnectingNeedsTheParameterInterface)
{
    // The filter graph serves as a real COM object that lacks the capture interface, so the
    // refusal must come from the page's query.
    ComPtr<IUnknown> notAFilter;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               notAFilter.ReceiveVoid()),
              S_OK);
    IUnknown* objects[] = {notAFilter.Get()};
    EXPECT_EQ(page->SetObjects(1, objects), E_NOINTERFACE);
    EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED);  // nothing was connected
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
    EXPECT_EQ(page->TranslateAccelerator(nullptr), E_NOTIMPL);
}

TEST_F(PropertyPageTest, ShowsTheValuesAndWritesThemBackOnClose)
{
    SetText(*capture.Get(), 1, "127.0.0.77");
    SetText(*capture.Get(), 2, "viewer");
    SetText(*capture.Get(), 3, "pw");
    // The two switches get opposite values, so mixing up their check boxes would fail the test: 4
    // is 0 and box 1003 is clear, 18 is 1 and box 1006 is ticked.
    capture->SetParameter(4, 0);
    capture->SetParameter(18, 1);

    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    IUnknown* objects[] = {filter.Get()};
    // Site and filter are connected before Activate, since the dialog is filled from the connected
    // filter.
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"SATLYX Capture");
    EXPECT_GT(info.size.cx, 0);
    // GetPageInfo allocates the title with the COM task allocator and leaves it to the caller to
    // free.
    CoTaskMemFree(info.pszTitle);

    RECT area{0, 0, 400, 300};
    ASSERT_EQ(page->Activate(frame, &area, FALSE), S_OK);
    // The frame starts without children, so its first child is the page's dialog.
    HWND dialog = GetWindow(frame, GW_CHILD);
    ASSERT_NE(dialog, nullptr);
    char text[264] = {};
    GetDlgItemTextA(dialog, 1001, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.77");
    GetDlgItemTextA(dialog, 1004, text, sizeof text);
    EXPECT_STREQ(text, "viewer");
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1003), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1006), BST_CHECKED);
    // For the password field only the masking style is checked here; its value is checked through
    // the filter after closing.
    EXPECT_NE(GetWindowLongW(GetDlgItem(dialog, 1005), GWL_STYLE) & ES_PASSWORD, 0);
    // Filling the controls from the filter must not count as a user's change.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // The user empties the address and ticks "Disable Playback".
    SetDlgItemTextA(dialog, 1001, "");
    CheckDlgButton(dialog, 1003, BST_CHECKED);
    // Apply is never called, so Deactivate alone has to carry both edits to the filter.
    ASSERT_EQ(page->Deactivate(), S_OK);

    // An empty address has to arrive as an empty text, not be skipped as missing; the untouched
    // fields must keep their values.
    EXPECT_EQ(GetText(*capture.Get(), 1), "");
    EXPECT_EQ(GetText(*capture.Get(), 2), "viewer");
    EXPECT_EQ(GetText(*capture.Get(), 3), "pw");
    EXPECT_EQ(GetNumber(*capture.Get(), 4), 1);
    EXPECT_EQ(GetNumber(*capture.Get(), 18), 1);

    // Disconnecting succeeds here because a filter is connected; without one the same call gives
    // E_UNEXPECTED, as the test above expects.
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    // Needed before the test ends: the fixture destroys the site before the page, as members go in
    // reverse order of declaration.
    EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
    // Leave the stored settings as the other tests expect them.
    SetText(*capture.Get(), 1, "127.0.0.1");
    SetText(*capture.Get(), 2, "root");
    SetText(*capture.Get(), 3, "plim7");
    capture->SetParameter(18, 0);
}

}  // namespace
}  // namespace satlyx::wine_test
