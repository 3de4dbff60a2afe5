// vistrel.exe's main window under Wine: the size presets, the status bar on and off, full screen
// and the 16:9 toggle follow the layout rules; the status bar texts read back; the about and
// volume dialogs open where they belong. Screenshots of each are saved with the test output.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "viewer/receiver/request_engine.h"
#include "viewer/receiver/stream_info.h"
#include "viewer/receiver/upload_buffer.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer_wine_fixture.h"

namespace satlyx::viewer::testing {
namespace {

constexpr DWORD kSettleMs = 3000;

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

class ViewerWindowTest : public ViewerWineFixture {
   protected:
    void SetUp() override
    {
        ViewerWineFixture::SetUp();
        frameWidth = 2 * (::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXBORDER));
        frameHeight = 2 * (::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYBORDER));
        screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
        screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    }

    // A settings key as an earlier run leaves it, with the receiver (without a simulator an
    // address where nobody answers, so that message 7 comes first) and the window position.
    void WriteSettings(uint32_t windowPosition)
    {
        ASSERT_TRUE(SettingsForReceiver().Number("WindowPosition", windowPosition).Written());
    }

    // The main window once it shows; without a simulator message 7 comes first and is confirmed.
    HWND StartedMainWindow()
    {
        LaunchViewer();
        if (!HaveReceiver()) {
            auto box = WaitForMessageBox(Id(), kWindowWaitMs);
            if (!box) return nullptr;
            PressButton(box->window, IDOK);
            if (!CancelSettingsDialog(Id(), kWindowWaitMs)) return nullptr;
        }
        return main_ = WaitForMainWindow(Id(), kWindowWaitMs);
    }

    // The window and client sizes of a picture size with or without the bar, and the bar's
    // visibility.
    void ExpectPicture(HWND main, int pictureWidth, int pictureHeight, bool bar, bool wide = false)
    {
        HWND statusBar = StatusBarOf(main);
        int barHeight = bar ? Height(WindowRectOf(statusBar)) : 0;
        RECT window = WindowRectOf(main);
        EXPECT_EQ(Width(window), frameWidth + pictureWidth);
        EXPECT_EQ(Height(window), frameHeight + pictureHeight + barHeight);
        RECT client = ClientRectOf(main);
        EXPECT_EQ(client.right, pictureWidth);
        EXPECT_EQ(client.bottom, pictureHeight + barHeight);
        EXPECT_EQ(::IsWindowVisible(statusBar) != FALSE, bar);
        ExpectVideo(main, wide);
    }

    // With a playback graph, the video child fills the picture above the bar, or is letterboxed
    // at 16:9 (the placement rule, from the kept window size). The viewer places it when it
    // handles the size change, which Wine may deliver a moment after the window has its size.
    void ExpectVideo(HWND main, bool wide)
    {
        HWND video = VideoChildOf(main);
        if (!video) return;  // no graph in this build
        RECT expected{};
        auto placed = [&] {
            RECT window = WindowRectOf(main);
            bool full = window.left == 0 && window.top == 0 && Width(window) == screenWidth &&
                        Height(window) == screenHeight;
            int w = full ? screenWidth : Width(window);
            int h = full ? screenHeight : Height(window);
            // The rule takes the frame off in full screen too (the kept size is the client size).
            int fx = frameWidth;
            int fy = frameHeight;
            HWND statusBar = StatusBarOf(main);
            int s = ::IsWindowVisible(statusBar) ? Height(WindowRectOf(statusBar)) : 0;
            int top = wide ? (h - (9 * w) / 16 - s) / 2 : 0;
            int height = wide ? (9 * (w - fy)) / 16 : h - fy - s;
            expected = RECT{0, top, w - fx, top + height};
            RECT r = ChildRectOf(video);
            return ::EqualRect(&r, &expected) != FALSE;
        };
        WaitFor(placed, kSettleMs);
        RECT r = ChildRectOf(video);
        EXPECT_EQ(r.left, expected.left);
        EXPECT_EQ(r.top, expected.top);
        EXPECT_EQ(Width(r), Width(expected));
        EXPECT_EQ(Height(r), Height(expected));
    }

    void ExpectCentred(HWND main)
    {
        RECT window = WindowRectOf(main);
        EXPECT_EQ(window.left, (screenWidth - Width(window)) / 2);
        EXPECT_EQ(window.top, (screenHeight - Height(window)) / 2);
    }

    int frameWidth = 0;
    int frameHeight = 0;
    int screenWidth = 0;
    int screenHeight = 0;
};

TEST_F(ViewerWindowTest, PresetsStatusBarFullScreenAndWideFormatFollowTheLayoutRules)
{
    WriteSettings(0xFC180032);  // left edge -1000 (a screen to the left), top edge 50
    HWND main = StartedMainWindow();
    ASSERT_NE(main, nullptr);
    HWND bar = StatusBarOf(main);
    ASSERT_NE(bar, nullptr);

    // Start from the 4:3 picture whatever the service is (Tab shows the flag it sets).
    SendKey(main, VK_TAB);
    if (ReadStatusBarPart(bar, 3) == " 16:9") SendKey(main, VK_TAB);
    ASSERT_EQ(ReadStatusBarPart(bar, 3), "  4:3");

    // The stored position comes back corrected onto the screen, at the stored preset with bar.
    EXPECT_EQ(WindowRectOf(main).left, 0);
    EXPECT_EQ(WindowRectOf(main).top, 50);
    ExpectPicture(main, 768, 576, true);
    WaitUntilPainted(main);
    EXPECT_TRUE(SaveScreenshot(nullptr, ScreenshotPath("main-window.bmp")));

    struct Preset {
        int command, width, height;
    };
    for (const Preset& p :
         {Preset{4001, 192, 144}, Preset{4002, 384, 288}, Preset{4003, 768, 576}}) {
        SCOPED_TRACE(p.command);
        SendCommand(main, p.command);
        ExpectPicture(main, p.width, p.height, true);
        ExpectCentred(main);
        EXPECT_TRUE(
            SavePaintedScreenshot(main, "main-window-" + std::to_string(p.width) + ".bmp"));
        SendCommand(main, 4005);
        ExpectPicture(main, p.width, p.height, false);
        SendCommand(main, 4005);  // already off: nothing
        ExpectPicture(main, p.width, p.height, false);
        SendCommand(main, 4004);
        ExpectPicture(main, p.width, p.height, true);
        ExpectCentred(main);  // resized in place, not moved
    }

    // Switching the bar on at a free (corner-dragged) size lands on the largest preset.
    SendCommand(main, 4005);
    ::SetWindowPos(main, nullptr, 0, 0, frameWidth + 400, frameHeight + 300,
                   SWP_NOMOVE | SWP_NOZORDER);
    ExpectPicture(main, 400, 300, false);

    // Without the bar the four corners of the frame resize; with it they are left to the system.
    auto hitTest = [&](int x, int y) {
        return ::SendMessageA(main, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    };
    RECT outer = WindowRectOf(main);
    EXPECT_EQ(hitTest(outer.left, outer.top), HTTOPLEFT);
    EXPECT_EQ(hitTest(outer.right - 1, outer.top), HTTOPRIGHT);
    EXPECT_EQ(hitTest(outer.right - 1, outer.bottom - 1), HTBOTTOMRIGHT);
    EXPECT_EQ(hitTest(outer.left, outer.bottom - 1), HTBOTTOMLEFT);
    EXPECT_EQ(hitTest((outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2), HTCLIENT);
    SendCommand(main, 4004);
    DWORD start = ::GetTickCount();
    while (Width(WindowRectOf(main)) != frameWidth + 768 && ::GetTickCount() - start < kSettleMs) {
        ::Sleep(50);
    }
    ExpectPicture(main, 768, 576, true);
    ExpectCentred(main);
    outer = WindowRectOf(main);
    EXPECT_NE(hitTest(outer.left, outer.top), HTTOPLEFT);

    // Full screen fills the screen and hides the bar; Tab there sets the 16:9 mark.
    SendCommand(main, 4012);
    // Wine may apply the X server's answer to the maximize a moment later.
    start = ::GetTickCount();
    while (ClientRectOf(main).right != screenWidth && ::GetTickCount() - start < kSettleMs) {
        ::Sleep(50);
    }
    EXPECT_EQ(WindowRectOf(main).left, 0);
    EXPECT_EQ(WindowRectOf(main).top, 0);
    EXPECT_EQ(ClientRectOf(main).right, screenWidth);
    EXPECT_EQ(ClientRectOf(main).bottom, screenHeight);
    EXPECT_FALSE(::IsWindowVisible(bar));
    ExpectVideo(main, false);
    WaitUntilPainted(main);
    EXPECT_TRUE(SaveScreenshot(nullptr, ScreenshotPath("full-screen.bmp")));
    SendKey(main, VK_TAB);
    EXPECT_EQ(ReadStatusBarPart(bar, 3), " 16:9");
    ExpectVideo(main, true);  // letterboxed across the whole screen
    SendCommand(main, 4012);
    ExpectPicture(main, 768, 576, true, true);
    SendKey(main, VK_TAB);
    EXPECT_EQ(ReadStatusBarPart(bar, 3), "  4:3");
    ExpectVideo(main, false);

    CloseViewer();
}

TEST_F(ViewerWindowTest, StatusBarTextsAndTheAboutAndVolumeDialogs)
{
    WriteSettings(0xFFFFFFFF);
    HWND main = StartedMainWindow();
    ASSERT_NE(main, nullptr);
    HWND bar = StatusBarOf(main);
    ASSERT_NE(bar, nullptr);

    // The service the receiver shows, as the viewer read it at startup.
    StreamInfo info;
    if (HaveReceiver()) {
        ASSERT_TRUE(ReadStreamInfo(engine_, info));
        ServiceStatusTexts texts = StatusTextsFor(info);
        EXPECT_EQ(ReadStatusBarPart(bar, 0), texts.service);
        EXPECT_EQ(ReadStatusBarPart(bar, 7), texts.videoPid);
        EXPECT_EQ(ReadStatusBarPart(bar, 8), texts.audioPid);
    } else {
        EXPECT_EQ(ReadStatusBarPart(bar, 0), " ? @ ???x??? (?:?)");
    }
    EXPECT_EQ(ReadStatusBarPart(bar, 2), " D");
    // Two ticks of the measuring timer: the parts keep their form with or without a graph.
    for (int tick = 0; tick < 2; ++tick) ::SendMessageA(main, WM_TIMER, 1, 0);
    std::string resync = ReadStatusBarPart(bar, 4).value_or("");
    std::string video = ReadStatusBarPart(bar, 5).value_or("");
    std::string audio = ReadStatusBarPart(bar, 6).value_or("");
    EXPECT_EQ(resync.rfind(" ReSync: ", 0), 0u) << resync;
    EXPECT_EQ(video.rfind(" Video: ", 0), 0u) << video;
    EXPECT_TRUE(video.ends_with("KBit/s")) << video;
    EXPECT_EQ(audio.rfind("  Audio: ", 0), 0u) << audio;
    if (HaveReceiver() && VideoChildOf(main)) {
        // Streaming through a real graph: the timer shows non-zero bitrates within seconds.
        auto kbits = [&](int part, const char* prefix) {
            std::string text = ReadStatusBarPart(bar, part).value_or("");
            return text.rfind(prefix, 0) == 0 ? std::atoi(text.c_str() + std::strlen(prefix)) : 0;
        };
        DWORD start = ::GetTickCount();
        while ((kbits(5, " Video: ") <= 0 || kbits(6, "  Audio: ") <= 0) &&
               ::GetTickCount() - start < 20000) {
            ::Sleep(200);
        }
        EXPECT_GT(kbits(5, " Video: "), 0) << ReadStatusBarPart(bar, 5).value_or("");
        EXPECT_GT(kbits(6, "  Audio: "), 0) << ReadStatusBarPart(bar, 6).value_or("");
    }

    // About: centred over the picture (the bar left out), the about text, closed by Escape and
    // by the right button.
    RECT owner = WindowRectOf(main);
    int barHeight = Height(WindowRectOf(bar));
    for (UINT close : {static_cast<UINT>(WM_COMMAND), static_cast<UINT>(WM_RBUTTONUP)}) {
        PostCommand(main, 4008);
        HWND about = WaitForDialogWithControl(Id(), 1000, L"Edit", kWindowWaitMs);
        ASSERT_NE(about, nullptr);
        RECT r = WindowRectOf(about);
        EXPECT_EQ(r.left, owner.left + (Width(owner) - Width(r)) / 2);
        EXPECT_EQ(r.top, owner.top + (Height(owner) - barHeight - Height(r)) / 2);
        wchar_t text[600] = {};
        // WM_GETTEXT: GetWindowText does not ask a control of another process.
        ::SendMessageW(::GetDlgItem(about, 1000), WM_GETTEXT, 600, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::wstring(text).rfind(L"Vistrel zeigt", 0), 0u);
        for (int link : {1001, 1002, 1003}) EXPECT_NE(::GetDlgItem(about, link), nullptr);
        if (close == WM_COMMAND) {
            WaitUntilPainted(about);
            EXPECT_TRUE(SaveScreenshot(nullptr, ScreenshotPath("about-dialog.bmp")));
            ::PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
        } else {
            ::PostMessageA(about, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
        }
        EXPECT_TRUE(WaitUntilGone(about, kSettleMs));
    }

    // Clicks on the parts where the bar shows them (the edges follow the texts): the aspect
    // part toggles 16:9 (a posted Tab), the video bitrate part asks whether to reset the maxima
    // (Yes/No, "No" preselected, no icon).
    auto clickPart = [&](int part) {
        auto r = StatusBarPartRect(bar, part);
        ASSERT_TRUE(r.has_value()) << part;
        const int x = (r->left + r->right) / 2 - frameWidth / 2;
        ::PostMessageA(main, WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 1),
                       MAKELPARAM(x, ClientRectOf(main).bottom - barHeight / 2));
    };
    const std::string aspect = ReadStatusBarPart(bar, 3).value_or("?");
    const std::string other = aspect == " 16:9" ? "  4:3" : " 16:9";
    clickPart(3);
    EXPECT_EQ(WaitForStatusBarPart(bar, 3, other, kSettleMs), other);
    clickPart(3);
    EXPECT_EQ(WaitForStatusBarPart(bar, 3, aspect, kSettleMs), aspect);
    clickPart(5);
    auto question = WaitForMessageBox(Id(), kWindowWaitMs);
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->text.rfind(L"max. Video-Bitrate: ", 0), 0u);
    EXPECT_TRUE(question->text.ends_with(L" KBit/s\n\nDie Messwerte zur\u00fccksetzen?"));
    EXPECT_TRUE(question->hasYesNo);
    EXPECT_EQ(question->owner, main);
    PressButton(question->window, IDNO);
    EXPECT_TRUE(WaitUntilGone(question->window, kSettleMs));

    // A left click on the volume part opens the volume strip over the click at the level of
    // the volume (0: level 10); leaving it over its frame closes it.
    auto volumePart = StatusBarPartRect(bar, 1);
    ASSERT_TRUE(volumePart.has_value());
    POINT client{(volumePart->left + volumePart->right) / 2 - frameWidth / 2,
                 ClientRectOf(main).bottom - barHeight / 2};
    POINT cursor = client;
    ::ClientToScreen(main, &cursor);
    const POINT target = cursor;
    ::SetCursorPos(target.x, target.y);
    // Wine moves the pointer through the X server: wait until the move is seen.
    for (int i = 0; i < 50; ++i) {
        ::GetCursorPos(&cursor);
        if (cursor.x == target.x && cursor.y == target.y) break;
        ::Sleep(20);
    }
    ::PostMessageA(main, WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 1),
                   MAKELPARAM(client.x, client.y));
    HWND volume = WaitForDialogWithControl(Id(), 1001, L"msctls_trackbar32", kWindowWaitMs);
    ASSERT_NE(volume, nullptr);
    RECT strip = WindowRectOf(volume);
    EXPECT_EQ(strip.left, cursor.x - Width(strip) / 2);
    EXPECT_EQ(strip.top, cursor.y - Height(strip) + 5);
    EXPECT_EQ(::SendDlgItemMessageA(volume, 1001, 0x400 /* TBM_GETPOS */, 0, 0), 10);
    WaitUntilPainted(volume);
    EXPECT_TRUE(SaveScreenshot(nullptr, ScreenshotPath("volume-dialog.bmp")));
    ::PostMessageA(volume, WM_NCMOUSEMOVE, HTBORDER, 0);
    EXPECT_TRUE(WaitUntilGone(volume, kSettleMs));

    CloseViewer();
}

}  // namespace
}  // namespace satlyx::viewer::testing
