#pragma once
// Inside of the menu manager: the menu objects behind HMENU and their items. Every field is
// guarded by MenuLock(), which is never held while a message is sent.
#include "platform/user/Menus.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvq::user
{
struct MenuItem
{
    UINT type = MFT_STRING; // MFT_ bits
    UINT state = 0;         // MFS_ bits
    UINT id = 0;
    HMENU subMenu = nullptr;
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
    HBITMAP bitmap = nullptr; // MIIM_BITMAP, or the bitmap of an MFT_BITMAP item
    ULONG_PTR data = 0;
    std::u16string text;
    bool hasText = false;

    bool IsSeparator() const { return (type & MFT_SEPARATOR) != 0; }
    bool IsDisabled() const { return (state & MFS_GRAYED) != 0; }
};

struct MenuObject
{
    HMENU handle = nullptr;
    bool popup = false;
    std::vector<MenuItem> items;
    DWORD style = 0; // MNS_
    UINT maxHeight = 0;
    HBRUSH background = nullptr;
    DWORD helpId = 0;
    ULONG_PTR menuData = 0;
    HWND barWindow = nullptr; // the window whose menu bar this is
};

std::recursive_mutex& MenuLock();
// The menu of the handle, or null (with ERROR_INVALID_MENU_HANDLE set); expects MenuLock() held.
MenuObject* FindMenuLocked(HMENU menu);
// The item named by position or command (pop-ups searched depth first); its menu in *owner.
MenuItem* FindItemLocked(HMENU menu, UINT item, bool byPosition, MenuObject** owner = nullptr,
                         int* position = nullptr);

// A menu built from the items of a menu template (LoadMenuW, LoadMenuIndirectW).
HMENU MenuFromTemplate(const std::vector<MenuTemplateItem>& items);
} // namespace tvq::user
