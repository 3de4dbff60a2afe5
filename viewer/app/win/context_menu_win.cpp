/*
 * Dresses the context menu with pictures and texts, pops it up, and answers the system's questions
 * about its owner-drawn parts. PrepareContextMenu marks the logo and the picture items; when the
 * menu opens, Windows sends WM_MEASUREITEM and WM_DRAWITEM to the window, and HandleCommandMessage
 * passes them to OnMeasureMenuItem and OnDrawMenuItem. An item's id doubles as the resource id of
 * its picture, which links the two halves. The functions share the menu handle in ViewerState, and
 * those that use it do nothing while it is null.
 */
#include "viewer/app/win/context_menu_win.h"

#include <algorithm>
#include <string>

#include "viewer/channels/channel_dialog_model.h"
#include "viewer/playback/timeshift_watch.h"
#include "viewer/resources/resource_ids.h"
#include "viewer/shell/win/messages_win.h"
#include "viewer/shell/win/viewer_state_win.h"

namespace satlyx::viewer {

namespace {

// `position` counts from 0, where the logo stands. `bitmapId` becomes the item's id, so changing
// it changes both the picture drawn and the id the item reports.
struct PictureItem {
    int position;
    UINT bitmapId;
};

// The items that get a 16 x 16 picture in front of them; for the submenus the id only selects
// the picture.
constexpr PictureItem kPictureItems[] = {
    {1, 4008},  {2, 4007},  {4, 4006},  {6, 4010},  {8, 4009},  {10, 3412},
    {11, 1234}, {13, 4321}, {14, 2143}, {16, 5016}, {18, 4028}, {19, 4029}, {21, 4000},
};

constexpr UINT kCheckMarkCommands[] = {IDM_SIZE_SMALL, IDM_SIZE_MEDIUM, IDM_SIZE_LARGE,
                                       IDM_STATUS_BAR_ON, IDM_STATUS_BAR_OFF};

constexpr COLORREF kTransparentColor = RGB(0xFF, 0x00, 0xFF);
constexpr int kLogoWidth = 25;
constexpr int kLogoHeight = 261;
constexpr int kPictureSize = 16;

HBITMAP ProgramBitmap(UINT id)
{
    return ::LoadBitmapA(Viewer().programInstance, MAKEINTRESOURCEA(id));
}

// Copies a program bitmap to the rectangle, magenta transparent.
void DrawTransparent(HDC target, UINT bitmapId, int x, int y, int width, int height)
{
    // Each call loads a fresh bitmap and deletes it at the end. The old object has to be selected
    // back first, because a bitmap still selected into a device context cannot be deleted.
    HBITMAP picture = ProgramBitmap(bitmapId);
    if (!picture) return;
    BITMAP info{};
    ::GetObjectA(picture, sizeof info, &info);
    HDC memory = ::CreateCompatibleDC(target);
    HGDIOBJ old = ::SelectObject(memory, picture);
    ::TransparentBlt(target, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight,
                     kTransparentColor);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(picture);
}

// The height of every item after the logo, so that the logo fills the left column.
int HeightBelowLogo(HMENU menu)
{
    int height = 0;
    int count = ::GetMenuItemCount(menu);
    // Position 0 is the logo itself and is left out. A failed count of -1 skips the loop and gives
    // height 0.
    for (int position = 1; position < count; ++position) {
        RECT r{};
        if (::GetMenuItemRect(nullptr, menu, static_cast<UINT>(position), &r)) {
            height += r.bottom - r.top;
        }
    }
    return height;
}

void TrackAtCursor(HWND window, HMENU menu)
{
    // Also covers a position without a submenu, for which GetSubMenu returns null. The chosen item
    // reaches `window` as WM_COMMAND.
    if (!menu) return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::TrackPopupMenu(menu, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
}

}  // namespace

void PrepareContextMenu()
{
    ViewerState& viewer = Viewer();
    HMENU menu = viewer.ContextMenu;
    if (!menu) return;

    MENUITEMINFOA logo{};
    logo.cbSize = sizeof logo;
    logo.fMask = MIIM_FTYPE;
    // The type is read first and one flag added, so the item's other type flags survive.
    if (::GetMenuItemInfoA(menu, IDM_MENU_LOGO, FALSE, &logo)) {
        logo.fType |= MFT_OWNERDRAW;
        ::SetMenuItemInfoA(menu, IDM_MENU_LOGO, FALSE, &logo);
    }
    for (const PictureItem& item : kPictureItems) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_BITMAP;
        info.wID = item.bitmapId;
        // The system still draws the text and asks the window just for the picture. Items are
        // addressed by position here because this same call replaces their ids.
        info.hbmpItem = HBMMENU_CALLBACK;
        ::SetMenuItemInfoA(menu, static_cast<UINT>(item.position), TRUE, &info);
    }
    // Held for the whole run, like the menu.
    static HBITMAP checkMark = ProgramBitmap(IDB_CHECK_MARK);
    // The null handle is the unchecked state: these items show a picture only while checked.
    for (UINT command : kCheckMarkCommands) {
        ::SetMenuItemBitmaps(menu, command, MF_BYCOMMAND, nullptr, checkMark);
    }
    for (int position = 1; position <= kFavoriteCount; ++position) {
        const auto& name = viewer.settings.FavoriteName[static_cast<size_t>(position - 1)];
        // A name starting with '-' marks an unassigned favourite; its entry keeps the text and
        // state it was loaded with.
        if (name[0] == '-') continue;
        SetFavouriteMenuEntry(kFavouriteMenuBase + position,
                              FavouriteMenuText(position, TextOf(name)));
    }
    SetTimeshiftMenuEntries(viewer.settings.TimeshiftMinutes > 0, false);
}

void SetTimeshiftMenuEntries(bool available, bool recording)
{
    HMENU menu = Viewer().ContextMenu;
    if (!menu) return;
    // The item keeps its picture: only its text changes.
    if (auto label = LoadText(recording ? kTextRecordStop : kTextRecordStart)) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        info.dwTypeData = label->data();
        ::SetMenuItemInfoA(menu, IDM_RECORDING, FALSE, &info);
    }
    // Both entries share one state, and it is set even when no label text could be loaded.
    const UINT state = MF_BYCOMMAND | (available ? MF_ENABLED : MF_GRAYED);
    ::EnableMenuItem(menu, IDM_RECORDING, state);
    ::EnableMenuItem(menu, IDM_LIVE, state);
}

void SetFavouriteMenuEntry(int menuId, const std::string& text)
{
    HMENU menu = Viewer().ContextMenu;
    if (!menu) return;
    // The id is passed twice, to find the entry and as its new id, so the command stays the same
    // while the text changes.
    const auto id = static_cast<UINT>(menuId);
    ::ModifyMenuA(menu, id, MF_BYCOMMAND | MF_STRING, id, text.c_str());
    ::EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
}

void PopUpContextMenu(HWND window)
{
    TrackAtCursor(window, Viewer().ContextMenu);
}

void PopUpContextSubmenu(HWND window, int position)
{
    if (HMENU menu = Viewer().ContextMenu) TrackAtCursor(window, ::GetSubMenu(menu, position));
}

bool IsVideoSelectionMenu(HMENU menu)
{
    HMENU context = Viewer().ContextMenu;
    // The test of `menu` matters because GetSubMenu can return null, and a null `menu` would then
    // match.
    return context && menu && menu == ::GetSubMenu(context, kVideoMenuPosition);
}

bool OnMeasureMenuItem(MEASUREITEMSTRUCT& item)
{
    if (item.CtlType != ODT_MENU) return false;
    const int check = ::GetSystemMetrics(SM_CXMENUCHECK);
    if (item.itemID == IDM_MENU_LOGO) {
        // The check-mark width is taken off both sizes: with 15 pixels, 25 x 261 becomes 10 x 246.
        // The lower bound of 0 stops a negative difference from turning into a huge unsigned size.
        item.itemWidth = static_cast<UINT>(std::max(0, kLogoWidth - check));
        item.itemHeight = static_cast<UINT>(std::max(0, kLogoHeight - check));
    } else {
        // The whole picture with its one-pixel inset: measured narrower, the label would start
        // under the picture wherever the check-mark column is not kept apart from it (Wine).
        item.itemWidth = static_cast<UINT>(kPictureSize + 2);
        item.itemHeight = kPictureSize;
    }
    return true;
}

bool OnDrawMenuItem(const DRAWITEMSTRUCT& item)
{
    if (item.CtlType != ODT_MENU) return false;
    if (item.itemID == IDM_MENU_LOGO) {
        // For a menu item, hwndItem holds the menu handle and not a window.
        auto menu = reinterpret_cast<HMENU>(item.hwndItem);
        DrawTransparent(item.hDC, IDB_MENU_LOGO_STRIP, 0, 0, kLogoWidth, HeightBelowLogo(menu));
    } else {
        // The id set by PrepareContextMenu selects the bitmap. The inset of 1 fits the measured
        // width: 1 + 16 + 1 = 18.
        DrawTransparent(item.hDC, item.itemID, item.rcItem.left + 1, item.rcItem.top + 1,
                        kPictureSize, kPictureSize);
    }
    return true;
}

}  // namespace satlyx::viewer
