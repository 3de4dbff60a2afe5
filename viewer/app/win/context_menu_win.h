#pragma once
// The owner-drawn context menu (submenu 0 of menu 1): its pictures, check marks and favourite
// entries, popping it or one of its submenus up, and drawing its items.

#include <windows.h>

#include <string>

namespace satlyx::viewer {

// Positions of the submenus in the context menu.
inline constexpr int kChannelMenuPosition = 8;
inline constexpr int kAudioMenuPosition = 10;
inline constexpr int kVideoMenuPosition = 11;

// After the menu is loaded: the logo column, the item pictures, the check-mark picture of the
// size and status bar commands and the assigned favourites.
void PrepareContextMenu();
// "Aufnahme starten" or "Aufnahme beenden", and "Live": greyed while timeshift is off.
void SetTimeshiftMenuEntries(bool available, bool recording);
// The favourite's entry, after the channel dialog stored it.
void SetFavouriteMenuEntry(int menuId, const std::string& text);
// The whole menu, or the submenu at `position`, at the cursor; commands go to `window`.
void PopUpContextMenu(HWND window);
void PopUpContextSubmenu(HWND window, int position);
// Whether `menu` is the video selection submenu.
bool IsVideoSelectionMenu(HMENU menu);
// WM_MEASUREITEM and WM_DRAWITEM of the menu's items; false for anything else.
bool OnMeasureMenuItem(MEASUREITEMSTRUCT& item);
bool OnDrawMenuItem(const DRAWITEMSTRUCT& item);

}  // namespace satlyx::viewer
