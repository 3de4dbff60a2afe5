// The resources compiled into vistrel.exe: pictures with their sizes and transparent colour, the
// button regions, the animation, the context menu and the string table.

#include <gtest/gtest.h>

// The common controls header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>

#include "common/bytes/byte_order.h"
#include "viewer_driver_win.h"

namespace satlyx::viewer::testing {
namespace {

// Checks resources by mapping the viewer's executable as a data file, so none of its code runs and
// its imports are not resolved. SetUp opens the module before each test and stops that test if
// this fails; TearDown releases it. Raw resources come back as views into that mapping and must
// not be kept past TearDown, while strings are copied out. The tests then compare header fields,
// handles and texts with fixed expected values.
class ViewerResourcesTest : public ::testing::Test {
   protected:
    void SetUp() override
    {
        program = ::LoadLibraryExA((DriverFolder() + "vistrel.exe").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(program, nullptr);
    }
    void TearDown() override { ::FreeLibrary(program); }

    // The bytes of a resource, or an empty view.
    std::basic_string_view<uint8_t> Resource(int id, LPCSTR type)
    {
        // Each resource type has its own id space, so id 1 can name a bitmap, a region, a clip and
        // a menu at once. The type is either a name such as "RGN" or a number wrapped by
        // MAKEINTRESOURCEA.
        HRSRC found = ::FindResourceA(program, MAKEINTRESOURCEA(id), type);
        if (!found) return {};
        HGLOBAL loaded = ::LoadResource(program, found);
        // LockResource gives a pointer into the mapped module, so there is nothing to free.
        return {static_cast<const uint8_t*>(::LockResource(loaded)),
                ::SizeofResource(program, found)};
    }

    std::wstring Text(int id)
    {
        wchar_t buffer[1024] = {};
        // LoadStringW returns the number of characters without the terminator, and 0 for a missing
        // string, so missing and empty texts both come back as an empty string. Texts beyond 1023
        // characters are cut.
        int length = ::LoadStringW(program, static_cast<UINT>(id), buffer, 1024);
        return std::wstring(buffer, static_cast<size_t>(length > 0 ? length : 0));
    }

    HMODULE program = nullptr;
};

struct PictureCase {
    int id;
    int width;
    int height;
    // False only means that the corner is not checked.
    bool keyed;  // magenta in its corners, where the picture is transparent
};

TEST_F(ViewerResourcesTest, PicturesHaveTheirSizesAndTransparentCorners)
{
    std::vector<PictureCase> cases = {
        {1, 335, 262, false}, {2, 15, 15, false},  {3, 160, 48, false},   {4, 13, 13, false},
        {10, 24, 24, false},  {11, 24, 24, false}, {400, 25, 261, false},
    };
    for (int id : {4000, 4006, 4007, 4008, 4009, 4010, 1234, 2143, 3412, 4321, 5016, 4028, 4029}) {
        cases.push_back({id, 16, 16, true});
    }
    for (int id = 1005; id <= 1018; ++id) {
        // Ids 1015 and 1016 are the narrow ones: 1014 expects 80 x 40, 1015 expects 45 x 40.
        cases.push_back({id, id == 1015 || id == 1016 ? 45 : 80, 40, true});
    }
    for (int id = 1019; id <= 1042; ++id) cases.push_back({id, 32, 30, true});

    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.id);
        auto dib = Resource(c.id, MAKEINTRESOURCEA(2));  // RT_BITMAP
        // A bitmap resource has no file header, so the 40-byte info header starts at offset 0:
        // width at 4, height at 8, bits per pixel at 14. The three extra bytes make the reads of
        // the first pixel below valid.
        ASSERT_GE(dib.size(), 40u + 3u);
        EXPECT_EQ(static_cast<int>(GetUInt32LE(&dib[4])), c.width);
        // A positive height also means the rows are stored bottom-up; a top-down picture would
        // have a negative one and fail here.
        EXPECT_EQ(static_cast<int>(GetUInt32LE(&dib[8])), c.height);
        // At 24 bits there is no colour table, so the pixels follow the header at offset 40.
        EXPECT_EQ(GetUInt16LE(&dib[14]), 24);
        if (c.keyed) {
            // The first stored pixel is the bottom-left corner, blue-green-red.
            EXPECT_EQ(dib[40], 0xFF);
            EXPECT_EQ(dib[41], 0x00);
            EXPECT_EQ(dib[42], 0xFF);
        }
    }
}

TEST_F(ViewerResourcesTest, ButtonRegionsHaveTheirBounds)
{
    // Indexed by id - 1. Right and bottom are exclusive, so the first region is 77 x 37; the three
    // fit inside the 80 x 40, 45 x 40 and 32 x 30 pictures.
    const RECT bounds[] = {{2, 2, 79, 39}, {2, 2, 42, 39}, {2, 2, 30, 28}};
    for (int id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        auto data = Resource(id, "RGN");
        ASSERT_GT(data.size(), 32u);
        EXPECT_EQ(GetUInt32LE(&data[0]), 32u);  // header size
        EXPECT_EQ(GetUInt32LE(&data[4]), 1u);   // RDH_RECTANGLES
        // The count at offset 8 is the number of 16-byte rectangles after the header: three
        // rectangles give 32 + 48 = 80 bytes.
        EXPECT_EQ(data.size(), 32u + 16u * GetUInt32LE(&data[8]));
        HRGN region = ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                                        reinterpret_cast<const RGNDATA*>(data.data()));
        ASSERT_NE(region, nullptr);
        RECT box;
        ::GetRgnBox(region, &box);
        ::DeleteObject(region);
        const RECT& expected = bounds[id - 1];
        EXPECT_EQ(box.left, expected.left);
        EXPECT_EQ(box.top, expected.top);
        EXPECT_EQ(box.right, expected.right);
        EXPECT_EQ(box.bottom, expected.bottom);
    }
}

TEST_F(ViewerResourcesTest, SynchronisationAnimationIsAnAviClip)
{
    auto clip = Resource(1, "AVI");
    ASSERT_GT(clip.size(), 12u);
    EXPECT_EQ(std::string(clip.begin(), clip.begin() + 4), "RIFF");
    // Bytes 4 to 7 hold the RIFF length and are skipped; the form type follows them.
    EXPECT_EQ(std::string(clip.begin() + 8, clip.begin() + 12), "AVI ");
    EXPECT_NE(::LoadImageA(program, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0), nullptr);

    // The animation control takes the clip and plays it in a loop.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_ANIMATE_CLASS};
    ::InitCommonControlsEx(&controls);
    // Created without WS_VISIBLE, so the popup is not shown during the test.
    HWND animation = ::CreateWindowExA(0, ANIMATE_CLASSA, "", WS_POPUP, 0, 0, 64, 64, nullptr,
                                       nullptr, program, nullptr);
    ASSERT_NE(animation, nullptr);
    EXPECT_NE(::SendMessageA(animation, ACM_OPENA, reinterpret_cast<WPARAM>(program),
                             reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(1))),
              0);
    // Repeat count -1 loops without end, from frame 0 to the last frame (-1). The message does not
    // wait for the clip, so ACM_STOP ends it.
    EXPECT_NE(::SendMessageA(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, -1)), 0);
    ::SendMessageA(animation, ACM_STOP, 0, 0);
    ::DestroyWindow(animation);
}

struct MenuRow {
    int position;
    int id;  // -1 for a submenu, 0 for a separator
    std::wstring label;
};

TEST_F(ViewerResourcesTest, ContextMenuHasItsItemsIdsAndLabels)
{
    HMENU menu = ::LoadMenuA(program, MAKEINTRESOURCEA(1));
    ASSERT_NE(menu, nullptr);
    // The popup belongs to the loaded menu, and destroying that menu at the end destroys it too.
    HMENU popup = ::GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    const MenuRow rows[] = {
        {0, 400, L"LOGO"},
        {1, 4008, L"\u00dcber"},
        {2, 4007, L"Hilfe"},
        {3, 0, L""},
        {4, 4006, L"Einstellungen"},
        {5, 0, L""},
        {6, 4010, L"Programminfo"},
        {7, 0, L""},
        {8, -1, L"Kanalwechsel"},
        {9, 0, L""},
        {10, -1, L"Audio-Auswahl"},
        {11, -1, L"Video-Auswahl"},
        {12, 0, L""},
        {13, -1, L"Statusfenster"},
        {14, -1, L"Fenstergr\u00f6\u00dfe"},
        {15, 0, L""},
        {16, -1, L"Fernsteuerung"},
        {17, 0, L""},
        {18, 4028, L"Aufnahme starten"},
        {19, 4029, L"Live"},
        {20, 0, L""},
        {21, 4000, L"Beenden"},
    };
    // Catches items added after position 21, which the row loop would not visit.
    ASSERT_EQ(::GetMenuItemCount(popup), 22);
    // The flags decide whether item is a position or a command id. The zeroed buffer gives an
    // empty label for separators and failed lookups.
    auto label = [](HMENU m, UINT item, UINT flags) {
        wchar_t text[64] = {};
        ::GetMenuStringW(m, item, text, 64, flags);
        return std::wstring(text);
    };
    for (const MenuRow& row : rows) {
        SCOPED_TRACE(row.position);
        auto position = static_cast<UINT>(row.position);
        // GetMenuItemID returns 0xFFFFFFFF for a submenu, which the cast turns into the -1 of the
        // table.
        EXPECT_EQ(static_cast<int>(::GetMenuItemID(popup, row.position)), row.id);
        EXPECT_EQ(label(popup, position, MF_BYPOSITION), row.label);
    }

    const std::pair<int, std::wstring> commands[] = {
        {4009, L"gesamter Satellit"},
        {4011, L"nur Transponder"},
        {4016, L"F01: -"},
        {4027, L"F12: -"},
        {4004, L"ein"},
        {4005, L"aus"},
        {4001, L"192 x 144"},
        {4002, L"384 x 288"},
        {4003, L"768 x 576"},
        {4012, L"{ Vollbild }"},
        {4013, L"Box abschalten"},
        {4014, L"Box neustarten"},
        {4015, L"Standby-Modus"},
        {50001, L"- ? -"},
        {60001, L"- ? -"},
    };
    for (const auto& [id, text] : commands) {
        // A lookup by command also searches nested submenus, which is how ids absent from the rows
        // above are found from the popup.
        EXPECT_EQ(label(popup, static_cast<UINT>(id), MF_BYCOMMAND), text) << id;
    }
    // GetMenuState returns all bits set for an unknown id, so these bit tests rely on the label
    // checks above to show that the items exist.
    EXPECT_TRUE(::GetMenuState(popup, 4016, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(::GetMenuState(popup, 4005, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(::GetMenuState(popup, 4002, MF_BYCOMMAND) & MF_CHECKED);
    ::DestroyMenu(menu);
}

TEST_F(ViewerResourcesTest, StringTableHoldsEveryMessageAndText)
{
    std::vector<int> ids = {1,   2,   3,   4,   5,   6,    7,    8,    9,    10,   11,   13,  14,
                            15,  16,  17,  18,  20,  21,   22,   23,   24,   101,  200,  201, 202,
                            203, 300, 400, 900, 901, 1100, 1033, 1034, 1035, 1036, 1037, 1038};
    for (int id = 401; id <= 411; ++id) ids.push_back(id);
    for (int id = 500; id <= 508; ++id) ids.push_back(id);
    for (int id = 800; id <= 808; ++id) ids.push_back(id);
    for (int id = 1000; id <= 1032; ++id) {
        if (id != 1004) ids.push_back(id);
    }
    for (int id = 1200; id <= 1205; ++id) ids.push_back(id);
    for (int id = 1400; id <= 1410; ++id) ids.push_back(id);
    for (int id : ids) EXPECT_FALSE(Text(id).empty()) << id;
    // Strings are stored in blocks of 16, so an unused id among used ones has an empty slot: 1004
    // lies in the block 992 to 1007.
    EXPECT_TRUE(Text(12).empty());
    EXPECT_TRUE(Text(1004).empty());

    // Texts whose exact characters are easy to get wrong.
    EXPECT_EQ(Text(806), L"Die \\\"timer.epl\\\" konnte nicht geladen werden!");
    EXPECT_EQ(Text(1029),
              L"Die Funktion \"Connect()\" zwischen 'Demuxer <-> AudioDecoder ' ist "
              L"fehlgeschlagen!");
    // The two spaces before the arrow are part of the text.
    EXPECT_EQ(Text(403), L"Name der Sendung  -> Doppelklick f\u00fcr Details");
    EXPECT_EQ(Text(508), L"Wiedergabe starten, dauert einige Sekunden...");
    EXPECT_NE(Text(1007).find(L"'CLSID_SATLYXCapture'  ist"), std::wstring::npos);
    // A printf format: hour 9 and minute 5 give "9:05".
    EXPECT_EQ(Text(1202), L"Die Benachrichtigung erfolgt um %d:%.2d Uhr.");
}

}  // namespace
}  // namespace satlyx::viewer::testing
