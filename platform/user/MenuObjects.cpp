// Menu objects and the calls on their items.
#include "platform/kernel/WinError.h"
#include "platform/user/MenuTable.h"
#include "platform/user/MenuTracking.h"
#include "platform/user/Window.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace tvq::user
{
namespace
{
// Owns the menu objects, keyed by the number inside their handle. The objects sit behind
// unique_ptr, so a MenuObject pointer stays good while other menus are added or the table
// rehashes, and dies only with its own menu. The functions here take MenuLock before they touch
// it.
struct MenuStore
{
    std::unordered_map<uintptr_t, std::unique_ptr<MenuObject>> menus;
    // Keys are never reused and stay within 32 bits, as callers keep pop-up handles in item
    // identifiers (AppendMenuW with MF_POPUP).
    uintptr_t next = 0x40000000;
};

MenuStore& Store()
{
    static auto* store = new MenuStore; // never destroyed: menus may be destroyed during exit
    return *store;
}

// Lookups by command follow pop-ups no deeper than this; insertions keep menus free of cycles,
// so only a pathological tree of shared pop-ups comes near it.
constexpr int kMaxDepth = 64;

// The quiet lookup: a null or destroyed handle gives null and leaves the last error alone, so tree
// walks can step over items whose pop-up is gone. FindMenuLocked is the one that reports the
// failure to a caller.
MenuObject* Lookup(HMENU handle)
{
    auto it = Store().menus.find(reinterpret_cast<uintptr_t>(handle));
    return it == Store().menus.end() ? nullptr : it->second.get();
}

// A pop-up shared by several menus is searched once: a tree of shared pop-ups would otherwise
// be walked once per path through it.
MenuItem* FindByCommandLocked(MenuObject& menu, UINT id, int depth, MenuObject** owner, int* position,
                              std::unordered_set<const MenuObject*>& searched)
{
    // The depth is tested first, so a menu met too deep is not marked as searched and a shorter
    // path can still search it.
    if (depth > kMaxDepth || !searched.insert(&menu).second)
        return nullptr;
    for (size_t i = 0; i < menu.items.size(); ++i)
    {
        MenuItem& item = menu.items[i];
        // An item's pop-up is searched before the item's own identifier is compared. With the same
        // identifier on a pop-up item and on a command inside that pop-up, the inner command wins.
        if (MenuObject* sub = item.subMenu ? Lookup(item.subMenu) : nullptr)
            if (MenuItem* found = FindByCommandLocked(*sub, id, depth + 1, owner, position, searched))
                return found;
        if (item.id == id)
        {
            // The outputs are written only on a match, so a failed search leaves the caller's
            // variables as they were.
            if (owner)
                *owner = &menu;
            if (position)
                *position = static_cast<int>(i);
            return &item;
        }
    }
    return nullptr;
}

// Whether `from` reaches `target` through its pop-ups (or is it).
bool ReachesLocked(HMENU from, HMENU target, std::unordered_set<HMENU>& seen)
{
    // Comparing before anything else also catches a menu that is being put into itself.
    if (from == target)
        return true;
    // A menu already visited did not lead to the target, or the walk would have ended there, so a
    // shared pop-up needs no second visit.
    if (!seen.insert(from).second)
        return false;
    const MenuObject* menu = Lookup(from);
    if (!menu)
        return false;
    for (const MenuItem& item : menu->items)
        if (item.subMenu && ReachesLocked(item.subMenu, target, seen))
            return true;
    return false;
}

// A pop-up may go into the menu: it exists and does not lead back to the menu.
bool AcceptableSubMenuLocked(HMENU menu, HMENU subMenu)
{
    // No pop-up at all is acceptable, which lets the callers pass the item's field without testing
    // it first. Of the two refusals below, an unknown handle gets its error from FindMenuLocked
    // and a cycle gets ERROR_INVALID_PARAMETER.
    if (!subMenu)
        return true;
    if (!FindMenuLocked(subMenu))
        return false;
    std::unordered_set<HMENU> seen;
    if (ReachesLocked(subMenu, menu, seen))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Creates an empty menu and returns its handle. The handle is just the key made into a pointer
// type: the first menu gets 0x40000000, the next 0x40000004. Null is therefore never a key, and
// looking it up finds nothing.
HMENU MakeMenu(bool popup)
{
    std::lock_guard guard(MenuLock());
    MenuStore& store = Store();
    auto menu = std::make_unique<MenuObject>();
    const uintptr_t key = store.next;
    store.next += 4;
    menu->handle = reinterpret_cast<HMENU>(key);
    menu->popup = popup;
    store.menus.emplace(key, std::move(menu));
    return reinterpret_cast<HMENU>(key);
}

// Destroys a menu and the pop-ups below it. A handle that is null or already gone is ignored, so a
// pop-up reached twice through shared items is destroyed once and skipped the second time. Items
// elsewhere that name the destroyed menu are not touched; their handle just no longer resolves.
void DestroyLocked(HMENU handle, int depth)
{
    auto it = Store().menus.find(reinterpret_cast<uintptr_t>(handle));
    if (it == Store().menus.end() || depth > kMaxDepth)
        return;
    // The object is moved out and its entry erased before the recursion, because the nested calls
    // erase from the same table and would invalidate the iterator. The local pointer keeps the
    // item list alive for the loop.
    std::unique_ptr<MenuObject> menu = std::move(it->second);
    Store().menus.erase(it);
    for (const MenuItem& item : menu->items)
        if (item.subMenu)
            DestroyLocked(item.subMenu, depth + 1);
}

// Accepts the record in two lengths: the full one, and the shorter one that ends before hbmpItem.
// Any other size is refused by the callers before a member is read.
bool ValidInfoSize(UINT cbSize)
{
    return cbSize == sizeof(MENUITEMINFOW) || cbSize == offsetof(MENUITEMINFOW, hbmpItem);
}

// hbmpItem lies beyond the end of the shorter record, so it must not be read or written unless
// this holds.
bool HasBitmapMember(const MENUITEMINFOW& info)
{
    return info.cbSize >= sizeof(MENUITEMINFOW);
}

// The text a caller passes, which may be missing.
std::u16string TextOf(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Applies the members of an information record to an item; false (with the error) when the
// record asks for something impossible.
bool ApplyInfoLocked(HMENU menu, MenuItem& item, const MENUITEMINFOW& info)
{
    // The caller passes an item that is not yet in a menu, or a copy of one that is, so a refusal
    // here leaves the menu itself unchanged. The menu handle must be that of the menu that holds
    // the item, since the cycle test starts from it.
    const UINT mask = info.fMask;
    // MIIM_TYPE packs type and content into fType and dwTypeData, while the other three masks set
    // them separately. Together they could contradict each other, so the mix is refused.
    if ((mask & MIIM_TYPE) && (mask & (MIIM_FTYPE | MIIM_STRING | MIIM_BITMAP)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The only other member that can be refused, so it comes before the first change to the item.
    if (mask & MIIM_SUBMENU)
    {
        if (!AcceptableSubMenuLocked(menu, info.hSubMenu))
            return false;
        item.subMenu = info.hSubMenu;
    }
    if (mask & MIIM_TYPE)
    {
        item.type = info.fType;
        // With MIIM_TYPE the meaning of dwTypeData depends on the type: a bitmap handle, a string,
        // or nothing that is read here for separators and owner-drawn items, whose earlier text
        // stays.
        if (info.fType & MFT_BITMAP)
        {
            item.bitmap = reinterpret_cast<HBITMAP>(info.dwTypeData);
            item.text.clear();
            item.hasText = false;
        }
        else if (!(info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)))
        {
            item.text = TextOf(info.dwTypeData);
            item.hasText = info.dwTypeData != nullptr;
        }
    }
    if (mask & MIIM_FTYPE)
        item.type = info.fType;
    if (mask & MIIM_STRING)
    {
        item.text = TextOf(info.dwTypeData);
        item.hasText = info.dwTypeData != nullptr;
    }
    // A short record that asks for the bitmap is not an error; the request is passed over.
    if ((mask & MIIM_BITMAP) && HasBitmapMember(info))
        item.bitmap = info.hbmpItem;
    if (mask & MIIM_STATE)
        item.state = info.fState;
    if (mask & MIIM_ID)
        item.id = info.wID;
    if (mask & MIIM_CHECKMARKS)
    {
        item.checked = info.hbmpChecked;
        item.unchecked = info.hbmpUnchecked;
    }
    if (mask & MIIM_DATA)
        item.data = info.dwItemData;
    return true;
}

// The record of a classic call's flags and content, as InsertMenuItemW takes it.
MENUITEMINFOW InfoFromFlags(UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    // The flags share one word for state, type and kind of content, so each group is masked out
    // into its own member. Flags outside these groups, such as MF_BYPOSITION, do not reach the
    // item.
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING | MIIM_BITMAP;
    info.fState = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    // The bit of MFT_RADIOCHECK means MF_USECHECKBITMAPS here, which changes nothing.
    info.fType = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY | MFT_RIGHTORDER);
    if (flags & MF_POPUP)
        info.hSubMenu = reinterpret_cast<HMENU>(idNewItem);
    // A pop-up item gets the low 32 bits of its menu handle as identifier too, so it can be found
    // by that number later.
    info.wID = static_cast<UINT>(idNewItem);
    // Only one kind of content is taken, in this order: separator, bitmap, owner-drawn, text. The
    // same argument is then nothing, a bitmap handle, the item's data or a string.
    if (flags & MF_SEPARATOR)
        info.fType |= MFT_SEPARATOR;
    else if (flags & MF_BITMAP)
    {
        info.fType |= MFT_BITMAP;
        info.hbmpItem = reinterpret_cast<HBITMAP>(const_cast<LPWSTR>(newItem));
    }
    else if (flags & MF_OWNERDRAW)
    {
        info.fType |= MFT_OWNERDRAW;
        info.dwItemData = reinterpret_cast<ULONG_PTR>(newItem);
    }
    else
        info.dwTypeData = const_cast<LPWSTR>(newItem);
    return info;
}

// Builds the item without checking its pop-up; InsertLocked and ModifyMenuW do that once they know
// which menu will hold it. A null string still makes a text item, with empty text and hasText set,
// whereas ApplyInfoLocked clears hasText for null.
MenuItem ItemFromFlags(UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    MenuItem item;
    const MENUITEMINFOW info = InfoFromFlags(flags, idNewItem, newItem);
    item.type = info.fType;
    item.state = info.fState;
    item.id = info.wID;
    item.subMenu = info.hSubMenu;
    item.data = info.dwItemData;
    if (info.fType & MFT_BITMAP)
        item.bitmap = info.hbmpItem;
    else if (!(info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)))
    {
        item.text = TextOf(info.dwTypeData);
        item.hasText = true;
    }
    return item;
}

// Where an insertion goes: by position (past the end appends), or before the item with the
// identifier in the menu that holds it.
bool InsertionPointLocked(HMENU menu, UINT item, bool byPosition, MenuObject*& target, size_t& at)
{
    target = FindMenuLocked(menu);
    if (!target)
        return false;
    if (byPosition)
    {
        // An index of -1 arrives as 0xFFFFFFFF and is cut to the item count, which is how callers
        // append.
        at = std::min<size_t>(item, target->items.size());
        return true;
    }
    int position = 0;
    // The search descends into pop-ups and moves target to the menu that holds the item, which may
    // not be the menu passed in. Callers must insert into target.
    if (!FindItemLocked(menu, item, false, &target, &position))
        return false;
    at = static_cast<size_t>(position);
    return true;
}

// Takes the finished item by value and moves it in. The insertion may move the other items of that
// menu in memory, so MenuItem pointers obtained earlier must not be used afterwards.
bool InsertLocked(HMENU menu, UINT item, bool byPosition, MenuItem made)
{
    MenuObject* target = nullptr;
    size_t at = 0;
    if (!InsertionPointLocked(menu, item, byPosition, target, at))
        return false;
    // Tested against the menu that really receives the item; a cycle through a nested pop-up would
    // be missed if the outer menu were used.
    if (!AcceptableSubMenuLocked(target->handle, made.subMenu))
        return false;
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
    return true;
}

// The MF_ flags GetMenuState reports for an item.
UINT StateFlags(const MenuItem& item)
{
    UINT flags = item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    flags |= item.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK |
                          MF_RIGHTJUSTIFY | MFT_RADIOCHECK);
    // MF_POPUP is not kept in the item's type or state but derived from its having a pop-up.
    if (item.subMenu)
        flags |= MF_POPUP;
    return flags;
}

// Shared by RemoveMenu and DeleteMenu, which differ only in whether the item's pop-up is
// destroyed. With destroy false the pop-up lives on and its handle can be put into another item.
bool Remove(HMENU menu, UINT position, UINT flags, bool destroy)
{
    HMENU orphan = nullptr;
    {
        std::lock_guard guard(MenuLock());
        MenuObject* owner = nullptr;
        int at = 0;
        MenuItem* item = FindItemLocked(menu, position, (flags & MF_BYPOSITION) != 0, &owner, &at);
        if (!item)
            return false;
        // The handle is copied out first, because erasing the item leaves the item pointer
        // dangling.
        orphan = item->subMenu;
        owner->items.erase(owner->items.begin() + at);
        if (destroy && orphan)
            DestroyLocked(orphan, 0);
    }
    // Called after the inner block has released this function's hold on the lock. The functions
    // that change items follow the same order: change under the lock, then announce.
    MenuChanged(menu);
    return true;
}
} // namespace

// Guards the store and the menus in it. Being recursive, it lets a thread that already holds it
// call the public menu functions, which lock it again. It is never destroyed, so it outlasts
// static destructors, like the store.
std::recursive_mutex& MenuLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// The reporting lookup: a failure sets ERROR_INVALID_MENU_HANDLE. The pointer may be used only
// while MenuLock is held, since another thread could destroy the menu afterwards.
MenuObject* FindMenuLocked(HMENU menu)
{
    auto& menus = Store().menus;
    auto it = menus.find(reinterpret_cast<uintptr_t>(menu));
    if (it == menus.end())
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

// Finds an item by index in this menu alone, or by identifier in this menu and the pop-ups below
// it. The result points into the owner's item vector, so it lasts until items are inserted or
// erased there or the menu is destroyed. On failure the last error is set and owner and position
// keep their values.
MenuItem* FindItemLocked(HMENU menu, UINT item, bool byPosition, MenuObject** owner, int* position)
{
    MenuObject* m = FindMenuLocked(menu);
    if (!m)
        return nullptr;
    MenuItem* found = nullptr;
    if (byPosition)
    {
        if (item < m->items.size())
        {
            found = &m->items[item];
            if (owner)
                *owner = m;
            if (position)
                *position = static_cast<int>(item);
        }
    }
    else
    {
        std::unordered_set<const MenuObject*> searched;
        found = FindByCommandLocked(*m, item, 0, owner, position, searched);
    }
    if (!found)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return found;
}

// Builds the whole menu tree from a parsed template, or returns null with nothing left behind.
// Each pop-up is filled before it is attached, and the top level is a bar-type menu from
// CreateMenu.
HMENU MenuFromTemplate(const std::vector<MenuTemplateItem>& items)
{
    struct Builder
    {
        // A static member of a local struct, because a function cannot be defined inside another
        // and this one calls itself for the children.
        static bool Fill(HMENU menu, const std::vector<MenuTemplateItem>& items)
        {
            for (const MenuTemplateItem& t : items)
            {
                MENUITEMINFOW info{};
                info.cbSize = sizeof(info);
                info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
                info.fType = t.type;
                info.fState = t.state;
                info.wID = t.id;
                if (!(t.type & MFT_SEPARATOR))
                {
                    info.fMask |= MIIM_STRING;
                    info.dwTypeData = const_cast<LPWSTR>(t.text.c_str());
                }
                HMENU sub = nullptr;
                if (t.popup)
                {
                    sub = CreatePopupMenu();
                    if (!Fill(sub, t.children))
                    {
                        // The pop-up is not yet attached to its parent, so destroying the parent
                        // later would not reach it. The same goes for a failed insertion below.
                        DestroyMenu(sub);
                        return false;
                    }
                    info.fMask |= MIIM_SUBMENU;
                    info.hSubMenu = sub;
                }
                if (!InsertMenuItemW(menu, static_cast<UINT>(-1), TRUE, &info))
                {
                    DestroyMenu(sub);
                    return false;
                }
            }
            return true;
        }
    };
    HMENU menu = CreateMenu();
    if (!Builder::Fill(menu, items))
    {
        // Takes with it the pop-ups that were already attached.
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}
} // namespace tvq::user

using namespace tvq::user;

HMENU CreateMenu()
{
    return MakeMenu(false);
}

HMENU CreatePopupMenu()
{
    return MakeMenu(true);
}

// Destroys the menu with its pop-ups. An unknown handle fails with ERROR_INVALID_MENU_HANDLE, so a
// second call on the same menu returns FALSE.
BOOL DestroyMenu(HMENU menu)
{
    {
        std::lock_guard guard(MenuLock());
        if (!FindMenuLocked(menu))
            return FALSE;
        DestroyLocked(menu, 0);
    }
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    std::lock_guard guard(MenuLock());
    return Store().menus.count(reinterpret_cast<uintptr_t>(menu)) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    return InsertMenuW(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idNewItem, newItem);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    {
        std::lock_guard guard(MenuLock());
        if (!InsertLocked(menu, position, (flags & MF_BYPOSITION) != 0,
                          ItemFromFlags(flags, idNewItem, newItem)))
            return FALSE;
    }
    MenuChanged(menu);
    return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    {
        std::lock_guard guard(MenuLock());
        MenuObject* owner = nullptr;
        MenuItem* item = FindItemLocked(menu, position, (flags & MF_BYPOSITION) != 0, &owner);
        if (!item)
            return FALSE;
        MenuItem made = ItemFromFlags(flags, idNewItem, newItem);
        // Checked before the old pop-up is destroyed, so a refused replacement leaves the item as
        // it was.
        if (!AcceptableSubMenuLocked(owner->handle, made.subMenu))
            return FALSE;
        // A replaced pop-up is destroyed with the item it belonged to.
        if (item->subMenu && item->subMenu != made.subMenu)
        {
            HMENU old = item->subMenu;
            // Cleared before the destruction, so the item does not name a menu that is gone. The
            // item is then looked up again rather than relying on the earlier pointer.
            item->subMenu = nullptr;
            DestroyLocked(old, 0);
            item = FindItemLocked(menu, position, (flags & MF_BYPOSITION) != 0, &owner);
            if (!item)
                return FALSE;
        }
        // The flags and content of this call cannot express check mark bitmaps, so the old ones
        // are carried over; the assignment below would lose them.
        made.checked = item->checked;
        made.unchecked = item->unchecked;
        *item = std::move(made);
    }
    MenuChanged(menu);
    return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info)
{
    if (!info || !ValidInfoSize(info->cbSize))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard guard(MenuLock());
        MenuObject* target = nullptr;
        size_t at = 0;
        if (!InsertionPointLocked(menu, item, byPosition != FALSE, target, at))
            return FALSE;
        MenuItem made;
        // The record is applied to a separate item that joins the menu only if all of it was
        // accepted.
        if (!ApplyInfoLocked(target->handle, made, *info))
            return FALSE;
        target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
    }
    MenuChanged(menu);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    return Remove(menu, position, flags, false) ? TRUE : FALSE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    return Remove(menu, position, flags, true) ? TRUE : FALSE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info)
{
    if (!info || !ValidInfoSize(info->cbSize))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(MenuLock());
    const MenuItem* found = FindItemLocked(menu, item, byPosition != FALSE);
    if (!found)
        return FALSE;
    const UINT mask = info->fMask;
    if (mask & (MIIM_FTYPE | MIIM_TYPE))
        info->fType = found->type;
    if (mask & MIIM_STATE)
        info->fState = found->state;
    if (mask & MIIM_ID)
        info->wID = found->id;
    if (mask & MIIM_SUBMENU)
        info->hSubMenu = found->subMenu;
    if (mask & MIIM_CHECKMARKS)
    {
        info->hbmpChecked = found->checked;
        info->hbmpUnchecked = found->unchecked;
    }
    if (mask & MIIM_DATA)
        info->dwItemData = found->data;
    if ((mask & MIIM_BITMAP) && HasBitmapMember(*info))
        info->hbmpItem = found->bitmap;
    // Only these items return a string for MIIM_TYPE. MIIM_STRING asks for the text by itself and
    // reports it, even if empty, whatever the type.
    const bool textItem = !(found->type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
    if ((mask & MIIM_TYPE) && (found->type & MFT_BITMAP))
        info->dwTypeData = reinterpret_cast<LPWSTR>(found->bitmap);
    else if ((mask & MIIM_STRING) || ((mask & MIIM_TYPE) && textItem))
    {
        const size_t length = found->text.size();
        // Without a buffer only the length is reported, not counting the terminator, so a caller
        // needs room for cch + 1 characters on the second call.
        if (!info->dwTypeData || info->cch == 0)
            info->cch = static_cast<UINT>(length);
        else
        {
            // One place is kept for the terminator. For the text "Open" and cch 4, three
            // characters and a zero are written and cch comes back as 3.
            const size_t copied = std::min<size_t>(length, info->cch - 1);
            std::copy_n(found->text.data(), copied, info->dwTypeData);
            info->dwTypeData[copied] = 0;
            info->cch = static_cast<UINT>(copied);
        }
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info)
{
    if (!info || !ValidInfoSize(info->cbSize))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard guard(MenuLock());
        MenuObject* owner = nullptr;
        MenuItem* found = FindItemLocked(menu, item, byPosition != FALSE, &owner);
        if (!found)
            return FALSE;
        // Working on a copy makes the change all or nothing. If the record brings another pop-up,
        // the earlier one is detached but not destroyed, unlike in ModifyMenuW.
        MenuItem changed = *found;
        if (!ApplyInfoLocked(owner->handle, changed, *info))
            return FALSE;
        *found = std::move(changed);
    }
    MenuChanged(menu);
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    std::lock_guard guard(MenuLock());
    const MenuObject* m = FindMenuLocked(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    std::lock_guard guard(MenuLock());
    const MenuItem* item = position >= 0 ? FindItemLocked(menu, static_cast<UINT>(position), true) : nullptr;
    // An item that opens a pop-up reports -1 even though it has an identifier stored, so the
    // result cannot be mistaken for a command.
    if (!item || item->subMenu)
        return static_cast<UINT>(-1);
    return item->id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    std::lock_guard guard(MenuLock());
    const MenuItem* item = position >= 0 ? FindItemLocked(menu, static_cast<UINT>(position), true) : nullptr;
    return item ? item->subMenu : nullptr;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags)
{
    std::lock_guard guard(MenuLock());
    const MenuItem* item = FindItemLocked(menu, id, (flags & MF_BYPOSITION) != 0);
    if (!item)
        return static_cast<UINT>(-1);
    UINT state = StateFlags(*item);
    if (item->subMenu)
    {
        const MenuObject* sub = FindMenuLocked(item->subMenu);
        const UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 255)) : 0;
        // For a pop-up item the second byte carries the number of its items, so flags above the
        // low byte are dropped to make room. A plain pop-up with 3 items gives 0x0310: MF_POPUP is
        // 0x10 and the count is 3. The cap of 255 keeps the count within its byte.
        state = (state & 0xFF) | (count << 8);
    }
    return state;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags)
{
    std::lock_guard guard(MenuLock());
    const MenuItem* found = FindItemLocked(menu, item, (flags & MF_BYPOSITION) != 0);
    if (!found)
        return 0;
    const int length = static_cast<int>(found->text.size());
    // A null buffer asks for the length, whatever maxCount is. With a buffer, maxCount includes
    // the terminator: a value of 1 writes just the zero and returns 0.
    if (!buffer)
        return length;
    if (maxCount <= 0)
        return 0;
    const int copied = std::min(length, maxCount - 1);
    std::copy_n(found->text.data(), copied, buffer);
    buffer[copied] = 0;
    return copied;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check)
{
    DWORD previous;
    {
        std::lock_guard guard(MenuLock());
        MenuItem* item = FindItemLocked(menu, id, (check & MF_BYPOSITION) != 0);
        if (!item)
            return static_cast<DWORD>(-1);
        // The return value is the earlier check state, 0 or MF_CHECKED; -1 is kept apart for a
        // missing item.
        previous = item->state & MF_CHECKED;
        item->state = (item->state & ~MF_CHECKED) | (check & MF_CHECKED);
    }
    MenuChanged(menu);
    return previous;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    {
        std::lock_guard guard(MenuLock());
        const bool byPosition = (flags & MF_BYPOSITION) != 0;
        MenuObject* owner = nullptr;
        MenuObject* lastOwner = nullptr;
        int from = 0, to = 0, checked = 0;
        // Both ends must be in the same menu, because the loop below runs over the indexes of one
        // item list. Everything is validated before the first item changes.
        if (!FindItemLocked(menu, first, byPosition, &owner, &from) ||
            !FindItemLocked(menu, last, byPosition, &lastOwner, &to) || owner != lastOwner)
            return FALSE;
        if (byPosition)
            checked = static_cast<int>(check);
        else
        {
            MenuObject* checkOwner = nullptr;
            // An item that is missing or lies in another menu becomes -1, which falls outside
            // every range and so fails the test below.
            if (!FindItemLocked(menu, check, false, &checkOwner, &checked) || checkOwner != owner)
                checked = -1;
        }
        // The ends may come in either order: first 5 and last 2 with check 3 works on items 2 to
        // 5. By position, the range test also bounds the check index, which was not looked up.
        if (from > to)
            std::swap(from, to);
        if (checked < from || checked > to)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        for (int i = from; i <= to; ++i)
        {
            MenuItem& item = owner->items[static_cast<size_t>(i)];
            if (i == checked)
            {
                // Only the chosen item gets the radio type; the others in the range lose their
                // check but keep their type.
                item.type |= MFT_RADIOCHECK;
                item.state |= MFS_CHECKED;
            }
            else
                item.state &= ~MFS_CHECKED;
        }
    }
    MenuChanged(menu);
    return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable)
{
    UINT previous;
    {
        std::lock_guard guard(MenuLock());
        MenuItem* item = FindItemLocked(menu, id, (enable & MF_BYPOSITION) != 0);
        if (!item)
            return -1;
        // Returns the earlier grayed and disabled bits, so 0 means the item was enabled. Both bits
        // are replaced together, and passing neither enables the item.
        previous = item->state & (MF_GRAYED | MF_DISABLED);
        item->state = (item->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    }
    MenuChanged(menu);
    return static_cast<BOOL>(previous);
}

BOOL HiliteMenuItem(HWND window, HMENU menu, UINT item, UINT hilite)
{
    if (!IsWindow(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard guard(MenuLock());
        MenuItem* found = FindItemLocked(menu, item, (hilite & MF_BYPOSITION) != 0);
        if (!found)
            return FALSE;
        found->state = (found->state & ~MF_HILITE) | (hilite & MF_HILITE);
    }
    // Redraws only when the menu is the window's own bar. For other menus the state changes
    // without a redraw here.
    if (GetMenu(window) == menu)
        DrawMenuBar(window);
    return TRUE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    {
        std::lock_guard guard(MenuLock());
        MenuObject* m = FindMenuLocked(menu);
        if (!m)
            return FALSE;
        // Stays -1 when the caller passes -1, so no index matches below and the default is cleared
        // from all items.
        int position = -1;
        if (item != static_cast<UINT>(-1))
        {
            MenuObject* owner = nullptr;
            // A search by identifier may end in a pop-up. Such an item is refused, since the
            // default belongs to this menu's own items.
            if (!FindItemLocked(menu, item, byPosition != 0, &owner, &position) || owner != m)
                return FALSE;
        }
        for (size_t i = 0; i < m->items.size(); ++i)
        {
            if (static_cast<int>(i) == position)
                m->items[i].state |= MFS_DEFAULT;
            else
                m->items[i].state &= ~MFS_DEFAULT;
        }
    }
    MenuChanged(menu);
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT)
{
    std::lock_guard guard(MenuLock());
    const MenuObject* m = FindMenuLocked(menu);
    if (!m)
        return static_cast<UINT>(-1);
    // Looks at this menu's own items and takes the first marked one, as items inserted with
    // MF_DEFAULT can leave more than one marked.
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].state & MFS_DEFAULT)
            return byPosition ? static_cast<UINT>(i) : m->items[i].id;
    return static_cast<UINT>(-1);
}

BOOL GetMenuInfo(HMENU menu, LPMENUINFO info)
{
    if (!info || info->cbSize != sizeof(MENUINFO))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(MenuLock());
    const MenuObject* m = FindMenuLocked(menu);
    if (!m)
        return FALSE;
    if (info->fMask & MIM_STYLE)
        info->dwStyle = m->style;
    if (info->fMask & MIM_MAXHEIGHT)
        info->cyMax = m->maxHeight;
    if (info->fMask & MIM_BACKGROUND)
        info->hbrBack = m->background;
    if (info->fMask & MIM_HELPID)
        info->dwContextHelpID = m->helpId;
    if (info->fMask & MIM_MENUDATA)
        info->dwMenuData = m->menuData;
    return TRUE;
}

BOOL SetMenuInfo(HMENU menu, LPCMENUINFO info)
{
    if (!info || info->cbSize != sizeof(MENUINFO))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard guard(MenuLock());
        // The root is checked first because the loop skips unknown handles without failing, as it
        // should for an item whose pop-up was already destroyed.
        if (!FindMenuLocked(menu))
            return FALSE;
        // Breadth over the pop-ups when asked, each menu once.
        std::vector<HMENU> pending{menu};
        std::unordered_set<HMENU> seen;
        while (!pending.empty())
        {
            // The handle added last is taken first. The order does not affect the result, since
            // each menu reached gets the same values.
            HMENU handle = pending.back();
            pending.pop_back();
            MenuObject* m = seen.insert(handle).second ? FindMenuLocked(handle) : nullptr;
            if (!m)
                continue;
            if (info->fMask & MIM_STYLE)
                m->style = info->dwStyle;
            if (info->fMask & MIM_MAXHEIGHT)
                m->maxHeight = info->cyMax;
            if (info->fMask & MIM_BACKGROUND)
                m->background = info->hbrBack;
            if (info->fMask & MIM_HELPID)
                m->helpId = info->dwContextHelpID;
            if (info->fMask & MIM_MENUDATA)
                m->menuData = info->dwMenuData;
            if (info->fMask & MIM_APPLYTOSUBMENUS)
                for (const MenuItem& item : m->items)
                    if (item.subMenu)
                        pending.push_back(item.subMenu);
        }
    }
    MenuChanged(menu);
    return TRUE;
}
