// The dialog skin in-process: the button outlines from the program's "RGN" resources, the
// bitmap buttons drawn from the numbered pictures (pressed = id + 1) with magenta transparent,
// centring over the owner with the status bar rule, and snapping while a dialog is moved.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/viewer/shell/win/program_path_win.h"
#include "viewer/shell/win/dialog_skin_win.h"
#include "viewer/shell/win/shell_state_win.h"

namespace satlyx::viewer {

namespace {

// The shell's state, here without the rest of the program, handed over before the first test.
class ShellStateEnvironment : public ::testing::Environment {
   public:
    // The state is a member of the environment, which GoogleTest owns and keeps until all tests
    // have run, so what Shell() hands out stays valid throughout.
    void SetUp() override { UseShellState(state_); }

   private:
    ShellState state_;
};
// Registered while globals are initialised, hence before the tests start. The constant exists only
// to make that call happen.
const auto* const kShellState = ::testing::AddGlobalTestEnvironment(new ShellStateEnvironment);

// Must not occur in the button pictures: a pixel of this colour would be counted as transparent.
constexpr uint32_t kBackground = 0x00123456;  // 0x00RRGGBB in a 32-bit DIB
constexpr uint32_t kMagenta = 0x00FF00FF;

// The pixels of a bitmap as 32-bit 0x00RRGGBB values, top row first.
std::vector<uint32_t> PixelsOf(HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows, so that index 0 is the top left pixel; a positive
    // one would turn the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // With 32 bits per pixel the rows need no padding, so width * height values are exactly
    // enough.
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

// Loads the program once for the suite and points the shared shell state at it. That state
// outlives each test, so a test sets the settings it depends on and clears any window handle it
// stored there.
class DialogSkinWinTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite()
    {
        // As a data file the program only supplies its resources; none of its code runs.
        program = ::LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ShellState& shell = Shell();
        shell.programInstance = program;
        shell.ResourceModule = program;
        // The snapping test relies on the 1024 here as the right edge, the centring test on the
        // bar height of 20.
        shell.layout.metrics = {8, 8, 1024, 768, 1024, 768};
        shell.layout.statusBarHeight = 20;
    }

    // Checked here rather than at load time, so that each test fails with the path and its body is
    // skipped.
    void SetUp() override { ASSERT_NE(program, nullptr) << ProgramPath(); }

    void TearDown() override
    {
        for (HWND w : windows) ::DestroyWindow(w);
    }

    // Without a parent it makes a top-level window, with one a button whose control id travels in
    // the menu argument, as Windows expects for child windows.
    HWND Popup(int x, int y, int width, int height, HWND parent = nullptr, int id = 0,
               DWORD style = WS_POPUP)
    {
        HWND w = ::CreateWindowExA(0, parent ? "BUTTON" : "STATIC", "", style, x, y, width, height,
                                   parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                   nullptr, nullptr);
        // Children are not recorded: Windows destroys them with their parent, and TearDown would
        // otherwise destroy them a second time.
        if (!parent) windows.push_back(w);
        return w;
    }

    static inline HMODULE program = nullptr;
    std::vector<HWND> windows;
};

TEST_F(DialogSkinWinTest, ButtonsGetTheirOutlinesPerDialog)
{
    HWND dialog = Popup(0, 0, 400, 300);
    struct Case {
        int id, width, height;
        RECT bounds;
    };
    // Outlines are relative to each button, so all three may sit at (0, 0) on top of each other.
    // Right and bottom are exclusive: 1005 keeps columns 2 to 78 of its 80.
    const Case cases[] = {{1005, 80, 40, {2, 2, 79, 39}},
                          {1015, 45, 40, {2, 2, 42, 39}},
                          {1019, 32, 30, {2, 2, 30, 28}}};
    for (const Case& c : cases) {
        Popup(0, 0, c.width, c.height, dialog, c.id, WS_CHILD | BS_OWNERDRAW);
    }
    ApplyButtonRegions(2, dialog);  // the channel dialog has all three shapes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // GetWindowRgn copies into a region that must already exist. It returns ERROR when the
        // window has none, so the assertion also proves that an outline was set.
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(::GetWindowRgn(::GetDlgItem(dialog, c.id), region), ERROR);
        RECT box;
        ::GetRgnBox(region, &box);
        ::DeleteObject(region);
        EXPECT_EQ(box.left, c.bounds.left);
        EXPECT_EQ(box.top, c.bounds.top);
        EXPECT_EQ(box.right, c.bounds.right);
        EXPECT_EQ(box.bottom, c.bounds.bottom);
    }
}

TEST_F(DialogSkinWinTest, BitmapButtonShowsItsPressedPictureWithMagentaTransparent)
{
    for (int id : {1005, 1015, 1019}) {
        SCOPED_TRACE(id);
        int width = id == 1015 ? 45 : id == 1019 ? 32 : 80;
        int height = id == 1019 ? 30 : 40;
        // Indexed by the pressed flag: 0 holds the released picture, 1 the pressed one.
        std::vector<uint32_t> drawn[2];
        for (bool pressed : {false, true}) {
            BITMAPINFO info{};
            // Top-down as in PixelsOf, so the same index means the same pixel in both.
            info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            void* bits = nullptr;
            HBITMAP target = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            ASSERT_NE(target, nullptr);
            auto* pixels = static_cast<uint32_t*>(bits);
            // Filled before drawing, so a pixel the skin leaves out keeps this colour and can be
            // told from one painted magenta.
            std::fill(pixels, pixels + width * height, kBackground);
            HDC dc = ::CreateCompatibleDC(nullptr);
            HGDIOBJ old = ::SelectObject(dc, target);
            DRAWITEMSTRUCT item{};
            item.CtlType = ODT_BUTTON;
            // The control id stays the same in both passes; only ODS_SELECTED makes the skin
            // choose the picture with the next number.
            item.CtlID = static_cast<UINT>(id);
            item.itemState = pressed ? ODS_SELECTED : 0;
            item.hDC = dc;
            item.rcItem = {0, 0, width, height};
            // Through the skin's share of the dialog procedure, as every dialog draws them.
            EXPECT_EQ(SkinDialogProc(nullptr, WM_DRAWITEM, item.CtlID,
                                     reinterpret_cast<LPARAM>(&item)),
                      TRUE);
            ::GdiFlush();
            // Copied now because the pixels belong to the bitmap, which is deleted below. GDI may
            // batch its drawing, so the flush has to come before this read.
            drawn[pressed] = std::vector<uint32_t>(pixels, pixels + width * height);
            ::SelectObject(dc, old);
            ::DeleteDC(dc);
            ::DeleteObject(target);

            HBITMAP picture = ::LoadBitmapA(program, MAKEINTRESOURCEA(id + (pressed ? 1 : 0)));
            ASSERT_NE(picture, nullptr);
            std::vector<uint32_t> expected = PixelsOf(picture, width, height);
            ::DeleteObject(picture);
            int transparent = 0;
            // The top byte of a 32-bit pixel carries no colour and may differ, so both sides are
            // masked to 24 bits.
            for (size_t i = 0; i < expected.size(); ++i) {
                uint32_t want =
                    (expected[i] & 0xFFFFFF) == kMagenta ? kBackground : expected[i] & 0xFFFFFF;
                transparent += want == kBackground;
                ASSERT_EQ(drawn[pressed][i] & 0xFFFFFF, want) << "pixel " << i;
            }
            EXPECT_GT(transparent, 0);  // the corners outside the shape
        }
        EXPECT_NE(drawn[0], drawn[1]);  // pressed looks different
    }
}

TEST_F(DialogSkinWinTest, CentredOverTheOwnerWithoutItsStatusBar)
{
    ShellState& shell = Shell();
    HWND owner = Popup(100, 50, 776, 606);
    HWND dialog = Popup(0, 0, 300, 200);
    // The bar is taken off only when the owner is the main window, so this assignment is what
    // brings the rule into play: top = 50 + (606 - 20 - 200) / 2 = 243, against 253 once the bar
    // is off.
    shell.mainWindow = owner;
    shell.settings.StatusBar.Set(true);
    CenterOverOwner(dialog, owner);
    RECT r;
    ::GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, 100 + (776 - 300) / 2);
    EXPECT_EQ(r.top, 50 + (606 - 20 - 200) / 2);

    shell.settings.StatusBar.Set(false);
    CenterOverOwner(dialog, owner);
    ::GetWindowRect(dialog, &r);
    EXPECT_EQ(r.top, 50 + (606 - 200) / 2);

    // Over another dialog the bar never counts.
    shell.settings.StatusBar.Set(true);
    // The dialog now stands at (338, 253), so the smaller one belongs at (438, 303); taking the
    // bar off here as well would give 293.
    HWND details = Popup(0, 0, 100, 100);
    CenterOverOwner(details, dialog);
    RECT over;
    ::GetWindowRect(dialog, &over);
    ::GetWindowRect(details, &r);
    EXPECT_EQ(r.left, over.left + (300 - 100) / 2);
    EXPECT_EQ(r.top, over.top + (200 - 100) / 2);
    // TearDown destroys this window while the shell state lives on, so the handle must not stay
    // behind for the next test.
    shell.mainWindow = nullptr;
}

TEST_F(DialogSkinWinTest, MovingSnapsAndDialogColoursAreTheSkins)
{
    HWND dialog = Popup(0, 0, 200, 100);
    Shell().settings.SnapDesktop.Set(false);
    // Three pixels from the left edge is close enough to snap. The whole rectangle shifts, so
    // right goes from 203 to 200 and the width stays 200.
    RECT moving{3, 100, 203, 200};
    // The skin changes the rectangle behind lParam in place, and TRUE tells Windows to use it.
    ASSERT_EQ(SkinDialogProc(dialog, WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving)), TRUE);
    EXPECT_EQ(moving.left, 0);
    EXPECT_EQ(moving.right, 200);
    Shell().settings.SnapDesktop.Set(true);
    // Now 76 pixels past the right edge and 10 above the top; with SnapDesktop on, the rectangle
    // is brought back inside on both axes.
    moving = {900, -10, 1100, 90};
    SkinDialogProc(dialog, WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving));
    EXPECT_EQ(moving.right, 1024);
    EXPECT_EQ(moving.top, 0);

    HDC dc = ::GetDC(dialog);
    INT_PTR result = SkinDialogProc(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(dialog));
    // Fatal, because the result is used as a brush handle below.
    ASSERT_NE(result, 0);
    EXPECT_EQ(::GetTextColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(::GetBkMode(dc), TRANSPARENT);
    LOGBRUSH brush{};
    ::GetObjectA(reinterpret_cast<HBRUSH>(result), sizeof brush, &brush);
    EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_PATTERN));  // the texture, bitmap 2
    ::ReleaseDC(dialog, dc);

    // FALSE marks a message the skin leaves to the dialog's default handling.
    EXPECT_EQ(SkinDialogProc(dialog, WM_PAINT, 0, 0), FALSE);
}

}  // namespace
}  // namespace satlyx::viewer
