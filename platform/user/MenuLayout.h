#pragma once
// Inside of the menu manager: the laid-out items of a menu as a pop-up or a menu bar shows them,
// and their drawing in the flat light look of the system colours.
#include "platform/user/MenuTable.h"

#include <string>
#include <vector>

namespace tvq::user
{
// One item as shown: a copy of the item taken when the menu was laid out, and its rectangle
// (client coordinates of the pop-up, or window coordinates of the menu bar's window).
struct ItemBox
{
    MenuItem item;
    RECT rect{};
    bool Selectable() const { return !item.IsSeparator(); }
    bool Choosable() const { return !item.IsSeparator() && !item.IsDisabled(); }
};

struct MenuLayout
{
    HMENU menu = nullptr;
    std::vector<ItemBox> items;
    SIZE size{}; // of all items
    bool noCheck = false;
    HBRUSH background = nullptr;
    UINT maxHeight = 0;
};

// The font of menu texts.
HFONT MenuFont();
// Lays the menu out as a pop-up: items in columns (MFT_MENUBREAK starts one), owner-drawn items
// measured by WM_MEASUREITEM to the owner. False for a menu that no longer exists.
bool LayoutPopup(HMENU menu, HWND owner, MenuLayout& layout);
// Lays the menu out as a menu bar in `bar` (window coordinates); MFT_RIGHTJUSTIFY items and those
// after them go to the right end.
bool LayoutBar(HMENU menu, HWND owner, const RECT& bar, MenuLayout& layout);

struct ItemLook
{
    bool selected = false;
    UINT action = ODA_DRAWENTIRE; // for owner-drawn items
};
// Draws one item at `rect` of the DC.
void DrawPopupItem(HDC dc, const MenuLayout& layout, const ItemBox& box, const RECT& rect, ItemLook look,
                   HWND owner);
void DrawBarItem(HDC dc, const MenuLayout& layout, const ItemBox& box, ItemLook look, HWND owner);
// The mnemonic of an item text (the character after a single '&'), lower-cased; 0 for none.
char16_t MnemonicOf(const std::u16string& text);
} // namespace tvq::user
