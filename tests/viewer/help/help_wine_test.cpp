// vistrel.exe's help under Wine: with vistrel.chm next to the program the first run and the help
// command open it in Wine's help viewer; without it the first run opens nothing and the help
// command shows message 10. run-help-wine-test runs the first
// case from the build's bin folder and the second from a copy of the program without the help.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/viewer/wine/viewer_driver_win.h"

namespace satlyx::viewer::testing {
namespace {

constexpr DWORD kWindowWaitMs = 60000;
constexpr WPARAM kHelpCommand = 4007;
const wchar_t kHelpTitle[] = L"Vistrel-Hilfe";

bool HelpFileNextToProgram()
{
    return ::GetFileAttributesA((DriverFolder() + "vistrel.chm").c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

struct TitleSearch {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<TitleSearch*>(context);
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    if (::IsWindowVisible(window) && std::wstring(text) == search->title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForTopLevelWindow(const wchar_t* title, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    do {
        TitleSearch search{title, nullptr};
        ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        ::Sleep(200);
    } while (::GetTickCount() - start < timeoutMs);
    return nullptr;
}

// The help viewer is really closed, not only hidden (the driver's wait takes hidden too).
bool WaitUntilDestroyed(HWND window, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    while (::IsWindow(window)) {
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(200);
    }
    return true;
}

// A first run: the viewer's main window, with no receiver needed.
HWND StartViewer(ViewerProcess& viewer)
{
    ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Corvanex\\Vistrel");
    // The first run's settings dialog comes before the main window.
    if (!CancelSettingsDialog(viewer.Id(), kWindowWaitMs)) return nullptr;
    HWND main = WaitForMainWindow(viewer.Id(), kWindowWaitMs);
    // The first run's quick guide finds no receiver here; its message is answered before the
    // help is looked at.
    auto box = WaitForMessageBox(viewer.Id(), 30000);
    if (box && box->text == L"EPG-Quickinfos sind nicht verf\u00fcgbar!") {
        PressButton(box->window, IDOK);
        if (!WaitUntilDestroyed(box->window, 10000)) return nullptr;
    }
    return main;
}

void CloseViewer(ViewerProcess& viewer, HWND main)
{
    ::PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(viewer.WaitForExit(30000), 0u);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Corvanex\\Vistrel");
}

TEST(HelpCommand, OpensTheHelpFileInTheHelpViewer)
{
    ASSERT_TRUE(HelpFileNextToProgram()) << "run from the build's bin folder, next to vistrel.chm";
    ViewerProcess viewer("");
    HWND main = StartViewer(viewer);
    ASSERT_NE(main, nullptr);
    HWND firstRunHelp = WaitForTopLevelWindow(kHelpTitle, kWindowWaitMs);
    ASSERT_NE(firstRunHelp, nullptr) << "the first run did not open the help";
    ::PostMessageW(firstRunHelp, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntilDestroyed(firstRunHelp, 20000));

    ::PostMessageA(main, WM_COMMAND, kHelpCommand, 0);
    HWND help = WaitForTopLevelWindow(kHelpTitle, kWindowWaitMs);
    ASSERT_NE(help, nullptr) << "no window titled \"Vistrel-Hilfe\" appeared";
    EXPECT_FALSE(WaitForMessageBox(viewer.Id(), 500).has_value());

    ::Sleep(4000);  // let the help viewer fill its contents pane
    std::string shots = DriverFolder() + "..\\viewer-screenshots\\";
    ::CreateDirectoryA(shots.c_str(), nullptr);
    EXPECT_TRUE(SaveScreenshot(help, shots + "help-viewer.bmp"));

    ::PostMessageW(help, WM_CLOSE, 0, 0);
    CloseViewer(viewer, main);
}

TEST(HelpCommand, WithoutTheHelpFileShowsMessage10)
{
    ASSERT_FALSE(HelpFileNextToProgram()) << "run from a copy of vistrel.exe without the help";
    ViewerProcess viewer("");
    HWND main = StartViewer(viewer);
    ASSERT_NE(main, nullptr);

    ::PostMessageA(main, WM_COMMAND, kHelpCommand, 0);
    auto box = WaitForMessageBox(viewer.Id(), kWindowWaitMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, L" Vistrel");
    EXPECT_EQ(box->text,
              L"Die Online-Hilfe konnte leider nicht gefunden werden.\n\nDie Datei "
              L"\"vistrel.chm\" muss sich im Verzeichnis befinden!");
    EXPECT_EQ(box->owner, main);
    EXPECT_TRUE(box->hasOk);
    PressButton(box->window, IDOK);
    CloseViewer(viewer, main);
}

}  // namespace
}  // namespace satlyx::viewer::testing
